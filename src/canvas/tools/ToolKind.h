#pragma once
#include "model/Figure.h"  // ToolKind
