#pragma once
// The program's own literal texts, defined once.
//
// GBK constants are model data: they are compared with and stored in figure
// names and titles, which are GBK bytes exactly as in the .map file.
// UTF-8 constants are shown to the user or name files on disk.

namespace texts {

// GBK
inline constexpr char kUnnamed[] = "\xce\xde\xc3\xfb";                      // 无名
inline constexpr char kDefaultTitle[] = "\xca\xbe\xd2\xe2\xcd\xbc";         // 示意图
inline constexpr char kDemoPictureName[] = "\xca\xbe\xb7\xb6\xcd\xbc.bmp";  // 示范图.bmp
// The column line of a .map file, after the drawing line.
// 基本图形文件(类型 名称 前景色 背景色 字符色 线宽 点数 字符大小)
inline constexpr char kColumnLine[] =
    "\xbb\xf9\xb1\xbe\xcd\xbc\xd0\xce\xce\xc4\xbc\xfe\x28\xc0\xe0\xd0"
    "\xcd\x20\xc3\xfb\xb3\xc6\x20\xc7\xb0\xbe\xb0\xc9\xab\x20\xb1\xb3"
    "\xbe\xb0\xc9\xab\x20\xd7\xd6\xb7\xfb\xc9\xab\x20\xcf\xdf\xbf\xed"
    "\x20\xb5\xe3\xca\xfd\x20\xd7\xd6\xb7\xfb\xb4\xf3\xd0\xa1\x29";

// UTF-8: files in the working directory
inline constexpr char kBackgroundPictureFile[] = "背景图.bmp";
inline constexpr char kExportFile[] = "效果图.bmp";

// UTF-8: captions and messages
inline constexpr char kAppName[] = "Vemo";
inline constexpr char kMainCaption[] = "平面示意图";
inline constexpr char kNoticeCaption[] = "提示";
inline constexpr char kIllegalData[] = "非法数据！";
inline constexpr char kOpenFileFailed[] = "打开文件失败!";
inline constexpr char kNoBackgroundPicture[] = "无“背景图.bmp”文件";
inline constexpr char kAskSaveModified[] = "文件已修改，是否保存？";
inline constexpr char kExportDone[] = "“效果图.bmp”文件保存完毕！";
inline constexpr char kUnexpectedFormat[] = "文件格式不正确，无法打开。";
inline constexpr char kStatusFormat[] = "x=%d y=%d 放大倍数=%d";
inline constexpr char kReady[] = "就绪";

}  // namespace texts
