#pragma once
// Command identifiers, numbered as the program has always numbered them.
namespace cmd {

// 文件(&F)
constexpr int fileNew = 32774;
constexpr int fileOpen = 32772;
constexpr int fileSave = 32773;
constexpr int fileSaveAs = 32775;
constexpr int exportPicture = 32806;
constexpr int settings = 32805;
constexpr int exportPictureFile = 32816;
constexpr int filePrint = 57607;
constexpr int filePrintPreview = 57609;
constexpr int appExit = 57665;

// 编辑(&E) and accelerators
constexpr int editCut = 57635;     // "剪切(&T)\tCtrl+X": copies, then deletes the current figure
constexpr int editDelete = 57632;  // "删除(&D)\tDel": deletes without copying
constexpr int editCopy = 57634;
constexpr int editPaste = 57637;
constexpr int editUndo = 57643;
constexpr int editRedo = 57644;
constexpr int nextPane = 57680;  // no handler
constexpr int prevPane = 57681;  // no handler

// 查看(&V)
constexpr int viewToolBar = 59392;
constexpr int viewStatusBar = 59393;
constexpr int toggleGrid = 32785;
constexpr int toggleBackgroundPicture = 32786;
constexpr int changeBackgroundPicture = 32811;
constexpr int changeBackgroundColor = 32814;
constexpr int zoomToSheet = 32820;
constexpr int zoomToSelection = 32821;
constexpr int zoomInStep = 32822;   // accelerator only
constexpr int zoomOutStep = 32823;  // accelerator only

// 基本图形绘制
constexpr int toggleDrawing = 32810;
constexpr int toolLine = 32788;
constexpr int toolTriangle = 32787;
constexpr int toolQuadrilateral = 32776;
constexpr int toolPolyline = 32789;
constexpr int toolCircle = 32797;
constexpr int toolPoint = 32799;
constexpr int toolBitmap = 32815;

// 基本图形编辑
constexpr int toolSelect = 32813;
constexpr int pickLineColor = 32777;
constexpr int pickFillColor = 32780;
constexpr int removeFill = 32781;
constexpr int pickTextColor = 32779;
constexpr int alignTop = 32807;
constexpr int alignLeft = 32808;
constexpr int sameSize = 32809;

// 基本操作
constexpr int toolPan = 32782;
constexpr int toolZoomIn = 32783;
constexpr int toolZoomOut = 32784;
constexpr int toolMeasure = 32796;

// 帮助(&H)
constexpr int appAbout = 57664;
constexpr int manual = 32812;

// 快速操作 (context menu 148)
constexpr int ctxLineColor = 32790;
constexpr int ctxTextColor = 32798;
constexpr int ctxFillColor = 32791;
constexpr int ctxRemoveFill = 32800;
constexpr int ctxToBottom = 32793;
constexpr int ctxToTop = 32794;
constexpr int ctxProperties = 32795;
constexpr int ctxCopy = 32801;
constexpr int ctxPaste = 32802;
constexpr int ctxDelete = 32803;

// Help topic of the operation manual.
constexpr int manualTopic = 102;

}  // namespace cmd
