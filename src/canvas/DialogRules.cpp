// What the settings and properties dialogs accept. A name or a title is stored
// in the .map file as one token of at most 255 GBK bytes, and the sheet's extent
// in world units is the entered number times 100, so these rules keep every
// accepted value readable from the file and inside 32 bits.
#include <climits>

#include "canvas/EditorHost.h"
#include "model/Gbk.h"

namespace {

constexpr int kLargestExtent = INT_MAX / kWorldUnitsPerDialogUnit;

// Any Unicode space counts, the ideographic one of Chinese input included: the
// text is meant to be one word.
bool hasWhiteSpace(const QString& text) {
    for (QChar c : text)
        if (c.isSpace()) return true;
    return false;
}

QString tokenProblem(const QString& field, const QString& text) {
    const gbk::TokenProblem problem =
        hasWhiteSpace(text) ? gbk::TokenProblem::whiteSpace : gbk::checkToken(text.toStdString());
    switch (problem) {
    case gbk::TokenProblem::none: return {};
    case gbk::TokenProblem::whiteSpace: return QStringLiteral("%1不能含有空格或其他空白字符。").arg(field);
    case gbk::TokenProblem::tooLong:
        return QStringLiteral("%1太长：最多%2个字节（一个汉字占两个字节）。").arg(field).arg(gbk::kMaxTokenBytes);
    case gbk::TokenProblem::notGbk: return QStringLiteral("%1含有无法保存的字符（只能用GBK中的字符）。").arg(field);
    }
    return {};
}

QString extentProblem(const QString& field, int value) {
    if (value <= 0) return QStringLiteral("%1必须大于0。").arg(field);
    if (value > kLargestExtent) return QStringLiteral("%1不能超过%2。").arg(field).arg(kLargestExtent);
    return {};
}

}  // namespace

QString settingsProblem(const SettingsValues& values) {
    // An empty title is fine: it becomes "示意图".
    QString problem = tokenProblem(QStringLiteral("标题"), values.title);
    if (problem.isEmpty()) problem = extentProblem(QStringLiteral("长"), values.length);
    if (problem.isEmpty()) problem = extentProblem(QStringLiteral("宽"), values.width);
    return problem;
}

QString propertiesProblem(const PropertiesValues& values) {
    // An empty name is fine: it becomes "无名". Widths and sizes take any integer.
    return tokenProblem(QStringLiteral("名称"), values.name);
}

std::optional<int> parseDialogInteger(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        const bool sign = i == 0 && (c == u'+' || c == u'-') && trimmed.size() > 1;
        if (!sign && !(c >= u'0' && c <= u'9')) return std::nullopt;
    }
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

QString notAnIntegerMessage() { return QStringLiteral("请输入一个整数。"); }
