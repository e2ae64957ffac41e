// ActionFlow: the wizard as a state machine. The user chooses a procedure (mode) on page 1; Next
// validates and stores the page (in the recipe, or on the selected token in the manual mode) and
// moves along the mode's page sequence, Back only moves. Pages are numbers; what a page's frame
// shows and the user types lives in PageFields, which the GUI mirrors. Messages, questions,
// input boxes and file choices go through UserDialogs.
//
// Modes: 1 create a recipe file, 2 modify a recipe file, 3 program tokens with a recipe file,
// 4 manual (each setting applied to the selected token page by page).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "builder/model/DataEditor.h"
#include "builder/model/DataSection.h"
#include "builder/model/ProgrammingSequence.h"
#include "builder/model/TokenDetail.h"
#include "builder/model/UserDialogs.h"

namespace zerda::builder {

namespace page {
inline constexpr int Start = 0;
inline constexpr int Home = 1;
inline constexpr int AdminPwd = 2;
inline constexpr int DevPwd = 3;
inline constexpr int UserKeyMode = 4;
inline constexpr int OpenFile = 6;
inline constexpr int Rsa = 7;
inline constexpr int Permissions = 8;
inline constexpr int Chart = 9;
inline constexpr int Data = 10;
inline constexpr int SaveFile = 11;
inline constexpr int Write = 12;
inline constexpr int VidPwd = 13;
inline constexpr int UserPwd = 14;
inline constexpr int UserPwdMode = 15;
inline constexpr int Supervisor = 16;
inline constexpr int Operator = 17;
inline constexpr int CreateDone = 18;
inline constexpr int ModifyDone = 19;
inline constexpr int ManualDone = 20;
inline constexpr int FilePwd = 21;
inline constexpr int SaveMode = 22;
}  // namespace page

// Options of the choice pages; -1 is "nothing chosen".
inline constexpr int kNoChoice = -1;
inline constexpr int kSaveOverwrite = 0;
inline constexpr int kSaveAs = 1;
// Page 7's key length items: None, 512 bits, 1024 bits, and 256 bits when the recipe holds it.
inline constexpr int kRsaNone = 0;
inline constexpr int kRsa512 = 1;
inline constexpr int kRsa1024 = 2;
inline constexpr int kRsa256 = 3;

// What the frames show and the user types.
struct PageFields {
    int modeOption = kNoChoice;  // page 1: 0..3 for modes 1..4
    std::u16string vidField;     // page 13: the VID mask text, e.g. "1  .2  .3  .4"
    std::u16string adminField;   // page 13: the current administrator password
    std::u16string password;     // pages 2, 3, 14, 16, 17
    std::u16string confirmation;
    int pinMode = kNoChoice;                           // page 15: 0 keep, 1 reset, 2 set
    int keyMode = kNoChoice;                           // page 4: 0 keep, 1 random
    int rsaChoice = kNoChoice;                         // page 7
    bool rsaOffers256 = false;                         // page 7 shows the 256-bit item
    bool rsaByUser = false;                            // page 7's client-side box
    std::array<int, 6> permissions{1, 2, 2, 1, 2, 2};  // page 8: size index, reader, writer x 2
    std::string openFileName;                          // page 6
    std::u16string filePassword;                       // page 21
    std::string saveFileName;                          // page 11
    int saveMode = kNoChoice;                          // page 22: overwrite or save as
    bool keepFilePasswords = false;                    // page 22's box
};

// The VID field's check on every change: the first group of three characters whose number is 256
// or more becomes "0  "; the corrected text and the caret position (the group's start), or nullopt
// when every group is in range.
struct VidCorrection {
    std::u16string text;
    size_t caret = 0;
};
std::optional<VidCorrection> correctVidField(std::u16string_view field);

// The VID the caption of page 13 fills in for a trial.
inline constexpr std::u16string_view kTrialVidField = u"1  .2  .3  .4  ";

// What a click or key press on the read-only file name of page 6 (open) or 11 (save) shows.
std::u16string browseOnlyMessage(bool openPage);

class ActionFlow {
  public:
    ActionFlow(UserDialogs& dialogs, TokenDetail& detail);

    // --- State ---
    int mode() const { return mode_; }
    int page() const { return page_; }
    int level() const { return level_; }
    int total() const { return total_; }
    // "Level n of N" in the current language.
    std::u16string levelText() const;
    // The page's title (pages without a frame keep the previous title).
    std::u16string title() const { return title_; }
    // The procedure text of the status bar.
    std::u16string procedureText() const { return procedure_; }
    // The page sequence of the current mode with the current choices.
    std::vector<int> sequence() const;
    PageFields& fields() { return fields_; }
    const PageFields& fields() const { return fields_; }
    DataEditor& editor() { return editor_; }
    // Whether the frames show their manual-mode buttons.
    bool manual() const { return mode_ == 4; }

    // --- Navigation ---
    void Home();                // mode 0, page 1
    void Next();                // validate and store, then the next page
    void Back();                // the previous page, no validation
    void ChooseMode(int mode);  // the menu's "procedure k": option k on page 1, then Next

    // --- Manual-mode buttons and page actions ---
    void PasswordSet();  // pages 2, 3, 14
    void PasswordClear();
    void GenerateAndSetRsa();   // page 7
    void PermissionsToToken();  // page 8
    void PermissionsFromToken();
    PartitionLayout layout() const;
    std::vector<ChartSlice> chart() const;
    void DataFill();  // page 10
    void DataClear() { editor_.Clear(); }
    void DataOpen();
    void DataSave();
    void DataToToken();
    void DataFromToken();
    void BrowseOpen();  // page 6
    void BrowseSave();  // page 11
    // Page 12: opens the recipe file again and programs the selected token, reporting each step.
    ProgramResult WriteDevice(const std::function<void(const ProgressLine&)>& progress = {});

  private:
    void chooseMode();
    void show(int target);
    void fill();
    bool validate();
    bool validateFilePage();
    bool validateRecipePage();
    bool validateManualPage();
    bool manualFlagPage(uint16_t flag, const TextPair& question);
    // Page checks shared by the recipe and manual modes; each shows its own message on failure.
    bool storeVidPage();
    bool pinModeChosen();
    bool keyModeChosen();
    bool rsaChoiceOffered() const;
    uint8_t rsaKeyLenOfChoice() const;
    bool savePage();
    bool openPage();
    bool overwriteSave();
    void setTotalForChoices();
    int permissionValue(int i) const { return fields_.permissions[static_cast<size_t>(i)]; }
    std::u16string permissionTextOfFields() const;
    Credentials adminCredentials() const;

    UserDialogs& ui_;
    TokenDetail& detail_;
    PageFields fields_;
    DataEditor editor_;
    int mode_ = 0;
    int page_ = page::Start;
    int level_ = 0;
    int total_ = 0;
    bool shown14_ = false;
    std::u16string title_;
    std::u16string procedure_;
    // Texts typed on earlier pages, kept for later checks.
    std::u16string keptAdmin_, keptDeveloper_, keptPin_, keptSupervisor_, keptOperator_;
    std::string openedFile_;
};

}  // namespace zerda::builder
