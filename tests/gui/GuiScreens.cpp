// zerda-builder-screens: renders every page of the wizard, the chart and the reset dialog of one
// build (fa or en) to PNG files, on the tokens of $ZERDA_VIRTUAL_TOKENS (scripts/screens plugs in
// fresh ones for each build: the run programs them).
//   zerda-builder-screens fa|en OUTPUT-FOLDER HELP-FOLDER
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTabWidget>
#include <cstdio>

#include "backends/Backends.h"
#include "builder/gui/HelpPanel.h"
#include "builder/gui/MainFA.h"
#include "builder/gui/Reset.h"
#include "tests/gui/GuiFixture.h"

namespace {

using namespace zerda;
using namespace zerda::builder;
using testing::click;
using testing::type;

// Answers every question with Yes, every file dialog with the recipe of this run.
class AnsweringDialogs final : public UserDialogs {
  public:
    // Open and save dialogs both get this path, so the recipe saved in mode 1 is the one opened in
    // modes 2 and 3.
    explicit AnsweringDialogs(std::string recipe) : recipe_(std::move(recipe)) {}
    // Errors and warnings only go to stderr; the run carries on.
    void error(const std::u16string& t) override { report("error", t); }
    void warning(const std::u16string& t) override { report("warning", t); }
    void information(const std::u16string&) override {}
    bool confirm(const std::u16string&) override { return true; }
    std::optional<std::u16string> input(const std::u16string&, const std::u16string&) override {
        // Every text prompt is answered with "Z".
        return u"Z";
    }
    std::optional<std::u16string> secretInput(const std::u16string&,
                                              const std::u16string&) override {
        // Secret prompts are answered as cancelled.
        return std::nullopt;
    }
    std::optional<std::string> openFile(const std::u16string&, const std::u16string&) override {
        return recipe_;
    }
    std::optional<std::string> saveFile(const std::u16string&, const std::u16string&,
                                        const std::string&) override {
        return recipe_;
    }

  private:
    static void report(const char* kind, const std::u16string& t) {
        std::fprintf(stderr, "screens: %s: %s\n", kind, toUtf8(t).c_str());
    }
    std::string recipe_;
};

class Shooter {
  public:
    Shooter(gui::TfrmMain& window, QString folder, QString prefix)
        : w_(window), folder_(std::move(folder)), prefix_(std::move(prefix)) {}
    // Pending events are handled first, so the grab sees the latest layout and paint.
    void operator()(const QString& name, QWidget* widget = nullptr) {
        QApplication::processEvents();
        QWidget* target = widget ? widget : &w_;
        // count_ is raised before use and padded to two digits: the third shot in folder out with
        // prefix fa is out/fa-03-vid-password.png.
        const QString file = QString("%1/%2-%3-%4.png")
                                 .arg(folder_, prefix_)
                                 .arg(++count_, 2, 10, QChar('0'))
                                 .arg(name);
        // A failed write is reported and the run goes on.
        if (!target->grab().save(file))
            std::fprintf(stderr, "screens: cannot write %s\n", qPrintable(file));
    }

  private:
    gui::TfrmMain& w_;
    QString folder_, prefix_;
    int count_ = 0;
};

void check(const QObject* root, const char* name) {
    // child() ends the run with qFatal when no radio button has this name.
    testing::child<QRadioButton>(root, name)->setChecked(true);
}

void render(Language lang, const QString& out, const QString& help, const std::string& recipe) {
    AnsweringDialogs dialogs(recipe);
    gui::TfrmMain w(lang, dialogs);
    w.helpPanel()->setFolder(help);
    w.resize(900, 380);
    w.show();
    // The panel is opened only if it is not already opening, then stepped kOpenHeight / kStep
    // times.
    if (!w.helpPanel()->opening()) w.toggleHelp();
    for (int i = 0; i < gui::THelpPanel::kOpenHeight / gui::THelpPanel::kStep; ++i)
        w.helpPanel()->step();
    w.pollDevices();
    // The device list is polled once and its first entry picked, so every mode below acts on that
    // token.
    testing::pick(w, 0);
    Shooter shot(w, out, lang == Language::Persian ? "fa" : "en");
    shot("start");
    w.home();
    shot("home");

    // Mode 1: a recipe file, every page of the recipe.
    check(&w, "rbMode1");
    w.next();
    // A masked field takes this text as pasted; type() skips key clicks for it.
    type(&w, "edVid", "1  .2  .3  .4  ");
    shot("vid-password");
    w.next();
    type(&w, "edPassword", "admin-pass");
    type(&w, "edConfirm", "admin-pass");
    shot("admin-password");
    w.next();
    type(&w, "edPassword", "dev-pass");
    type(&w, "edConfirm", "dev-pass");
    shot("developer-password");
    w.next();
    check(&w, "rbPinSet");
    shot("pin-mode");
    w.next();
    type(&w, "edPassword", "1234");
    type(&w, "edConfirm", "1234");
    shot("user-pin");
    w.next();
    check(&w, "rbKeyRandom");
    shot("user-key-mode");
    w.next();
    testing::child<QComboBox>(&w, "cbSize1")->setCurrentIndex(0);
    shot("permissions");
    click(&w, "btnShowChart");
    shot("chart");
    click(&w, "btnChartBack");
    w.next();
    click(&w, "btnDataFill");
    shot("data-hex");
    testing::child<QTabWidget>(&w, "tabViews")->setCurrentIndex(1);
    shot("data-decimal");
    testing::child<QTabWidget>(&w, "tabViews")->setCurrentIndex(2);
    shot("data-character");
    testing::child<QTabWidget>(&w, "tabViews")->setCurrentIndex(3);
    shot("data-string");
    testing::child<QTabWidget>(&w, "tabViews")->setCurrentIndex(0);
    w.next();
    check(&w, "rbRsa512");
    shot("rsa");
    w.next();
    // The supervisor and operator passwords set here are the ones modes 2 and 3 type to open the
    // recipe.
    type(&w, "edPassword", "supervisor");
    type(&w, "edConfirm", "supervisor");
    shot("supervisor");
    w.next();
    type(&w, "edPassword", "operator");
    type(&w, "edConfirm", "operator");
    shot("operator");
    w.next();
    // Browse takes recipe_ from AnsweringDialogs as the save path.
    click(testing::child(&w, "TfrSaveFile"), "btnBrowse");
    shot("save-file");
    w.next();
    shot("create-done");

    // Mode 2 up to the saving options.
    w.chooseMode(2);
    click(testing::child(&w, "TfrOpenFile"), "btnBrowse");
    shot("open-file");
    w.next();
    type(&w, "edFilePassword", "supervisor");
    shot("file-password");
    w.next();
    // At most 10 steps, so the loop ends even if SaveMode is never reached; the shot then shows
    // the page reached.
    for (int i = 0; i < 10 && w.flow().page() != page::SaveMode; ++i) w.next();
    check(&w, "rbSaveAs");
    shot("save-mode");

    // Mode 3: the write page after a run on the selected token.
    w.chooseMode(3);
    click(testing::child(&w, "TfrOpenFile"), "btnBrowse");
    w.next();
    type(&w, "edFilePassword", "operator");
    w.next();
    shot("write-ready");
    // This programs the picked token, which is why mode 4 can log in with admin-pass.
    click(&w, "btnWriteDevice");
    shot("write-done");

    // Mode 4: the manual buttons on the pages that act on the token.
    w.chooseMode(4);
    type(&w, "edVid", "1  .2  .3  .4  ");
    type(&w, "edAdminPwd", "admin-pass");  // the token was just programmed with it
    w.next();
    shot("manual-admin-password");
    // At most 12 steps. On the PIN and key pages the keep options are chosen, so the token's
    // settings are left as they are.
    for (int i = 0; i < 12 && w.flow().page() != page::Data; ++i) {
        if (w.flow().page() == page::UserPwdMode) check(&w, "rbPinKeep");
        if (w.flow().page() == page::UserKeyMode) check(&w, "rbKeyKeep");
        w.next();
    }
    shot("manual-data");
    w.next();
    shot("manual-rsa");

    gui::TfrmReset* reset = w.resetDialog();
    reset->setTexts();
    reset->adjustSize();
    reset->show();
    // The second argument makes the shot grab the dialog instead of the main window.
    shot("reset-dialog", reset);
    reset->hide();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Any argument count but 4 leaves build empty, which prints the usage and exits with 2.
    const std::string build = argc == 4 ? argv[1] : "";
    if (build != "fa" && build != "en") {
        std::fprintf(stderr, "usage: zerda-builder-screens fa|en OUTPUT-FOLDER HELP-FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(out);
    // Process services go in before any window exists.
    backends::installProcessServices();
    const std::string recipe = (out + "/screens-recipe.zkf").toStdString();
    // An older recipe at that path is removed before the run saves a new one.
    QFile::remove(QString::fromStdString(recipe));
    render(build == "fa" ? Language::Persian : Language::English, out,
           QString::fromLocal8Bit(argv[3]), recipe);
    return 0;
}
