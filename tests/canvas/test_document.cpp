// New, Open, Save, Save As and the question at exit, with real files in a
// temporary working directory.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QTemporaryDir>

#include "EditFixture.h"
#include "model/Texts.h"

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class DocumentTest : public FolderFixture {
protected:
    std::string at(const std::string& name) const { return (fs::path(folder.path().toStdString()) / name).string(); }
    static QString q(const std::string& s) { return QString::fromStdString(s); }

    // A drawing file with one line figure whose name tells it apart.
    std::string makeMapFile(const std::string& name, const std::string& figureName) {
        ScriptedHost otherHost;
        CChildView other(otherHost);
        Figure* f = other.drawing.makeFigure();
        f->type = Line;
        f->name = figureName;
        other.drawing.appendPoint(f, other.drawing.makePoint(10, 20));
        other.drawing.appendPoint(f, other.drawing.makePoint(30, 40));
        other.drawing.appendFigure(f);
        otherHost.fileAnswers = {q(at(name))};
        other.fileSaveAs();
        EXPECT_EQ(other.modified, 0);
        return at(name);
    }

    // The names of the figures a file holds, read by another canvas.
    std::vector<std::string> namesInFile(const std::string& path) {
        ScriptedHost otherHost;
        CChildView other(otherHost);
        otherHost.fileAnswers = {q(path)};
        other.fileOpen();
        std::vector<std::string> names;
        for (Figure* f = other.drawing.firstFigure; f; f = f->next) names.push_back(f->name);
        return names;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (Figure* f = canvas.drawing.firstFigure; f; f = f->next) list.push_back(f->name);
        return list;
    }

    Figure* addNamed(const std::string& name) {
        Figure* f = addFigure(Line, {{1, 2}, {3, 4}}, 1);
        f->name = name;
        return f;
    }
};

TEST_F(DocumentTest, SaveAndSaveAsNeedFigures) {
    EXPECT_FALSE(canvas.hasFigures());
    addNamed("a");
    EXPECT_TRUE(canvas.hasFigures());
}

TEST_F(DocumentTest, SaveWithoutFileAndCancelledSaveAsWritesTheDefaultFile) {
    addNamed("kept");
    canvas.modified = 1;
    canvas.fileSave();
    ASSERT_EQ(host.fileDialogs, std::vector<FileDialogKind>{FileDialogKind::map});
    EXPECT_TRUE(canvas.filePath.empty());
    EXPECT_EQ(canvas.modified, 0);
    EXPECT_EQ(namesInFile(at(texts::kDefaultMapFile)), std::vector<std::string>{"kept"});
}

TEST_F(DocumentTest, SaveWritesTheNamedFile) {
    addNamed("first");
    host.fileAnswers = {q(at("plan.map"))};
    canvas.fileSaveAs();
    addNamed("second");
    canvas.modified = 1;
    canvas.fileSave();
    EXPECT_EQ(host.fileDialogs.size(), 1u);
    EXPECT_EQ(canvas.modified, 0);
    EXPECT_EQ(namesInFile(at("plan.map")), (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(fs::exists(at(texts::kDefaultMapFile)));
}

struct ExtensionCase {
    const char* chosen;
    const char* saved;
};

class SaveAsExtensionTest : public DocumentTest, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(SaveAsExtensionTest, MapIsAppendedUnlessItOccursAfterTheFirstCharacter) {
    fs::create_directory(at("old.map"));
    addNamed("x");
    canvas.modified = 1;
    host.fileAnswers = {q(at(GetParam().chosen))};
    canvas.fileSaveAs();
    EXPECT_EQ(canvas.filePath, at(GetParam().saved));
    EXPECT_TRUE(fs::is_regular_file(at(GetParam().saved)));
    EXPECT_EQ(canvas.modified, 0);
}

INSTANTIATE_TEST_SUITE_P(Names, SaveAsExtensionTest,
                         ::testing::Values(ExtensionCase{"plan", "plan.map"},
                                           ExtensionCase{"plan.MAP", "plan.MAP.map"},
                                           ExtensionCase{"plan.map", "plan.map"},
                                           ExtensionCase{"plan.mapping", "plan.mapping"},
                                           ExtensionCase{"old.map/plan", "old.map/plan"}));

TEST_F(DocumentTest, CancelledSaveAsChangesNothing) {
    addNamed("x");
    canvas.modified = 1;
    canvas.fileSaveAs();
    EXPECT_TRUE(canvas.filePath.empty());
    EXPECT_EQ(canvas.modified, 1);
    EXPECT_TRUE(fs::is_empty(folder.path().toStdString()));
}

TEST_F(DocumentTest, OpenWithoutFileKeepsTheDrawingInTheDefaultFileFirst) {
    const std::string other = makeMapFile("other.map", "theirs");
    Figure* mine = addNamed("mine");
    canvas.currentFigure = mine;
    canvas.copiedFigure = mine;
    canvas.grabbedVertex = mine->points;
    canvas.modified = 1;
    host.fileAnswers = {q(other)};
    canvas.fileOpen();

    EXPECT_EQ(names(), std::vector<std::string>{"theirs"});
    EXPECT_EQ(canvas.filePath, other);
    EXPECT_TRUE(referencesValid());
    EXPECT_EQ(canvas.currentFigure, nullptr);
    EXPECT_EQ(canvas.modified, 1);  // Open leaves it as it was
    EXPECT_EQ(namesInFile(at(texts::kDefaultMapFile)), std::vector<std::string>{"mine"});
}

TEST_F(DocumentTest, OpenWithANamedFileKeepsTheDrawingThere) {
    const std::string mineFile = makeMapFile("mine.map", "old");
    const std::string other = makeMapFile("other.map", "theirs");
    host.fileAnswers = {q(mineFile), q(other)};
    canvas.fileOpen();
    addNamed("new");
    canvas.fileOpen();
    EXPECT_EQ(namesInFile(mineFile), (std::vector<std::string>{"old", "new"}));
    EXPECT_EQ(names(), std::vector<std::string>{"theirs"});
}

TEST_F(DocumentTest, CancelledOpenReloadsTheNamedFile) {
    const std::string file = makeMapFile("plan.map", "saved");
    host.fileAnswers = {q(file)};
    canvas.fileOpen();
    Figure* unsaved = addNamed("unsaved");
    canvas.currentFigure = unsaved;
    canvas.fileOpen();  // cancelled
    EXPECT_EQ(names(), std::vector<std::string>{"saved"});
    EXPECT_EQ(canvas.filePath, file);
    EXPECT_TRUE(referencesValid());
}

TEST_F(DocumentTest, CancelledOpenWithoutFileReadsTheDefaultFile) {
    makeMapFile(texts::kDefaultMapFile, "default");
    canvas.fileOpen();
    EXPECT_EQ(canvas.filePath, texts::kDefaultMapFile);
    EXPECT_EQ(names(), std::vector<std::string>{"default"});
}

TEST_F(DocumentTest, CancelledOpenWithoutAnyFileKeepsTheCanvasDefaults) {
    addNamed("x");
    canvas.fileOpen();
    EXPECT_EQ(canvas.filePath, texts::kDefaultMapFile);
    EXPECT_EQ(canvas.title, texts::kDefaultTitle);
    EXPECT_EQ(canvas.canvasWidth, 101900);
    EXPECT_EQ(canvas.canvasHeight, 66800);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(DocumentTest, OpeningTheDefaultFileItselfReadsItAsItIsOnDisk) {
    const std::string defaultFile = makeMapFile(texts::kDefaultMapFile, "ondisk");
    addNamed("unsaved");
    canvas.modified = 1;
    host.fileAnswers = {q(defaultFile)};
    canvas.fileOpen();
    EXPECT_EQ(names(), std::vector<std::string>{"ondisk"});
}

// Nothing drawn and nothing changed: there is nothing to keep, and the default
// file keeps what it holds.
TEST_F(DocumentTest, OpenFromAnEmptyUnchangedDrawingLeavesTheDefaultFileAlone) {
    const std::string defaultFile = makeMapFile(texts::kDefaultMapFile, "precious");
    const std::string before = readBytes(defaultFile);
    const std::string other = makeMapFile("other.map", "theirs");
    host.fileAnswers = {q(other)};
    canvas.fileOpen();
    EXPECT_EQ(names(), std::vector<std::string>{"theirs"});
    EXPECT_EQ(readBytes(defaultFile), before);
}

TEST_F(DocumentTest, FileOfAnotherFormatIsRefusedAndNotTakenOn) {
    const std::string mineFile = makeMapFile("mine.map", "mine");
    const std::string foreign = at("notes.map");
    writeBytes(foreign, "shopping list\nmilk\n");
    host.fileAnswers = {q(mineFile), q(foreign)};
    canvas.fileOpen();
    canvas.title = "t";
    canvas.fileOpen();

    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, QString::fromUtf8(texts::kUnexpectedFormat));
    EXPECT_EQ(host.messages[0].icon, MessageIcon::error);
    EXPECT_EQ(names(), std::vector<std::string>{"mine"});
    EXPECT_EQ(canvas.title, "t");
    // A later Save goes to the drawing's own file, not over the foreign one.
    EXPECT_EQ(canvas.filePath, mineFile);
    canvas.fileSave();
    EXPECT_EQ(readBytes(foreign), "shopping list\nmilk\n");
}

TEST_F(DocumentTest, IllegalSecondLineIsReported) {
    const std::string file = makeMapFile("plan.map", "x");
    std::string bytes = readBytes(file);
    const std::size_t firstLineEnd = bytes.find('\n');
    const std::size_t secondLineEnd = bytes.find('\n', firstLineEnd + 1);
    bytes.replace(firstLineEnd + 1, secondLineEnd - firstLineEnd - 1, "what is this");
    writeBytes(file, bytes);
    host.fileAnswers = {q(file)};
    canvas.fileOpen();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, QString::fromUtf8(texts::kIllegalData));
}

// What the dialogs accept comes back from the file as it was typed.
TEST_F(DocumentTest, SheetTitleAndNamesTravelWithTheFile) {
    Figure* f = addNamed("x");
    canvas.currentFigure = f;
    host.settingsAnswers = {SettingsValues{"平面示意图", 500, 300}};
    canvas.editSettings();
    host.propertiesAnswers = {PropertiesValues{"大门,东", 2, 18}};
    canvas.editProperties();
    host.fileAnswers = {q(at("plan.map"))};
    canvas.fileSaveAs();

    ScriptedHost otherHost;
    CChildView other(otherHost);
    otherHost.fileAnswers = {q(at("plan.map"))};
    other.fileOpen();
    EXPECT_EQ(other.title, canvas.title);
    EXPECT_EQ(other.canvasWidth, 50000);
    EXPECT_EQ(other.canvasHeight, 30000);
    ASSERT_EQ(other.drawing.figureCount(), 1);
    EXPECT_EQ(other.drawing.firstFigure->name, f->name);
    EXPECT_EQ(other.drawing.firstFigure->lineWidth, 2);
}

TEST_F(DocumentTest, NewRunsTheSettingsAndClearsTheDrawing) {
    const std::string file = makeMapFile("plan.map", "x");
    host.fileAnswers = {q(file)};
    canvas.fileOpen();
    canvas.currentFigure = canvas.drawing.firstFigure;
    canvas.copyCurrentFigure();
    canvas.grabbedVertex = canvas.currentFigure->points;
    canvas.modified = 1;
    canvas.fileNew();  // settings cancelled: cleared all the same

    EXPECT_EQ(host.settingsShown.size(), 1u);
    EXPECT_TRUE(canvas.drawing.isEmpty());
    EXPECT_EQ(canvas.currentFigure, nullptr);
    EXPECT_EQ(canvas.copiedFigure, nullptr);
    EXPECT_EQ(canvas.grabbedVertex, nullptr);
    EXPECT_TRUE(canvas.filePath.empty());
    EXPECT_EQ(canvas.modified, 1);
    canvas.pasteCopiedFigure();
    canvas.deleteCurrentFigure();
    EXPECT_TRUE(canvas.drawing.isEmpty());
}

struct NewCase {
    const char* name;
    int modified;
    bool answerYes;
    bool blockSave;  // the file cannot be written
    bool asked;
    bool cleared;
    bool saved;
};

class NewQuestionTest : public DocumentTest, public ::testing::WithParamInterface<NewCase> {};

TEST_P(NewQuestionTest, UnsavedFiguresAreOfferedASaveFirst) {
    const NewCase& c = GetParam();
    const std::string file = c.blockSave ? at("plan.map/inside.map") : at("plan.map");
    if (c.blockSave) writeBytes(at("plan.map"), "not a folder");
    canvas.filePath = file;
    addNamed("work");
    canvas.modified = c.modified;
    host.yesNoAnswers = {c.answerYes};

    canvas.fileNew();

    EXPECT_EQ(host.questions.size(), c.asked ? 1u : 0u) << c.name;
    EXPECT_EQ(canvas.drawing.isEmpty(), c.cleared) << c.name;
    EXPECT_EQ(host.settingsShown.size(), c.cleared ? 1u : 0u) << c.name;
    EXPECT_EQ(fs::exists(file), c.saved) << c.name;
    if (!c.cleared) {
        EXPECT_EQ(canvas.modified, 1) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    New, NewQuestionTest,
    ::testing::Values(NewCase{"saved work is not asked about", 0, true, false, false, true, false},
                      NewCase{"yes saves, then clears", 1, true, false, true, true, true},
                      NewCase{"no clears without saving", 1, false, false, true, true, false},
                      NewCase{"a failed save keeps the drawing", 1, true, true, true, false, false}));

struct ExitCase {
    const char* name;
    int modified;
    bool answerYes;
    bool asked;
    bool saved;
};

class ExitQuestionTest : public DocumentTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitQuestionTest, UnsavedChangesAreOfferedForSaving) {
    const ExitCase& c = GetParam();
    host.fileAnswers = {q(at("plan.map"))};
    canvas.fileSaveAs();  // an empty drawing can be saved at exit
    addNamed("late");
    canvas.modified = c.modified;
    host.yesNoAnswers = {c.answerYes};
    canvas.onDestroy();

    ASSERT_EQ(host.questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
        EXPECT_EQ(host.questions[0].caption, QString::fromUtf8(texts::kNoticeCaption));
        EXPECT_EQ(host.questions[0].text, QString::fromUtf8(texts::kAskSaveModified));
        EXPECT_EQ(host.questions[0].icon, MessageIcon::error);
    }
    EXPECT_EQ(namesInFile(at("plan.map")), c.saved ? std::vector<std::string>{"late"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Answers, ExitQuestionTest,
                         ::testing::Values(ExitCase{"Unchanged", 0, true, false, false},
                                           ExitCase{"ChangedNo", 1, false, true, false},
                                           ExitCase{"ChangedYes", 1, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentTest, FailedSaveIsReportedAndKeepsTheChanges) {
    const std::string unwritable = at("missing/plan.map");
    addNamed("work");
    host.fileAnswers = {q(unwritable)};
    canvas.modified = 1;
    canvas.fileSaveAs();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.messages[0].text.contains(q(unwritable)));
    EXPECT_EQ(host.messages[0].icon, MessageIcon::error);
    EXPECT_EQ(canvas.modified, 1);

    canvas.fileSave();
    EXPECT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(canvas.modified, 1);

    // At exit: Yes tries the file again, fails, and the question comes back;
    // Yes then offers another file.
    host.yesNoAnswers = {true, true};
    host.fileAnswers = {q(at("rescued.map"))};
    canvas.onDestroy();
    EXPECT_EQ(host.questions.size(), 2u);
    EXPECT_EQ(canvas.modified, 0);
    EXPECT_EQ(namesInFile(at("rescued.map")), std::vector<std::string>{"work"});
}

TEST_F(DocumentTest, OpenDoesNotDropADrawingItCouldNotKeep) {
    const std::string other = makeMapFile("other.map", "theirs");
    addNamed("work");
    canvas.filePath = at("missing/plan.map");
    host.fileAnswers = {q(other)};
    canvas.fileOpen();
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(names(), std::vector<std::string>{"work"});
    EXPECT_EQ(canvas.filePath, at("missing/plan.map"));
}

}  // namespace
