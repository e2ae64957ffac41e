// The help texts of zerda-builder.
#include <string>

#include "builder/cli/CliCommands.h"

namespace zerda::builder::cli {
namespace {

// Returned for the empty command and for any name helpText does not know. Like every text here, it
// starts at its Usage line and ends with a newline, so it prints as is.
const char* kOverview = R"(Usage: zerda-builder COMMAND [ARGUMENTS] [OPTIONS]

Programs Zerda tokens from recipes. A supervisor writes a recipe (.zkf) with two file
passwords: the Supervisor password opens it for viewing and changing, the Operator password
only for programming tokens. Operators then program any number of tokens from it.

Commands:
  program RECIPE     program the selected token, every plugged-in token, or each token as
                     it is plugged in
  show RECIPE        print a recipe (secrets masked)
  new RECIPE         write a new recipe from options or from an .xml recipe
  edit RECIPE        change a recipe
  convert SRC DST    convert between .zkf and .xml recipes
  status             list the plugged-in tokens with their state and credentials
  reset              reset a token to the empty state (administrator's VID and password)
  enable             re-enable a Disabled token
  clear-pin          clear a token's end-user PIN
  COMMAND --help     the command's options

Secrets (file passwords, token passwords) are never taken from the command line. On a
terminal they are asked for without echo; otherwise each is one line of standard input, or
of the file descriptor given with --password-fd N, in the order the command's help lists.
A token password is either text of at most 16 characters or 16 decimal values joined by "."
(e.g. 1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16).

The .zkf envelope hides a recipe from casual reading; it is not encryption against anyone
who has the file and this tool. An .xml recipe holds the credentials in plain text. Both are
written readable by their owner only; keep them as you keep the passwords themselves.

Without hardware, set ZERDA_VIRTUAL_TOKENS to a directory of virtual tokens (zerda-vtoken).
Exit status: 0 success, 1 failure (any token that failed), 2 bad usage.
)";

// Lists the three ways of choosing tokens; --count is described only as a limit for --watch.
const char* kProgram =
    R"(Usage: zerda-builder program RECIPE (--serial S | --all | --watch [--count N])
                             [--log FILE] [--verbose] [--password-fd N]

Writes the recipe to tokens: administrator and developer passwords, the end-user PIN, the
user AES key, the partition table, the default data and the RSA key pair, as the recipe says.

  --serial S       the token with this serial (8 hexadecimal digits or dotted, 10.27.44.61)
  --all            every token plugged in now
  --watch          every token plugged in now and each token plugged in later, until
                   interrupted (Ctrl-C, SIGTERM); a token programmed in this run is not
                   programmed again when it is plugged in again
  --count N        with --watch: stop after N tokens
  --log FILE       append "time serial outcome" per token (no secrets)
  --verbose        print every step
  --password-fd N  read the secret below from file descriptor N

Secret (one line): the recipe's Supervisor or Operator password (.zkf only).
One line per token: its serial and "programmed" or "failed: reason". A token that fails is
reported and the run goes on; the exit status is 1 if any token failed.
)";

// The only secret is the file password, and it decides how much --reveal may show.
const char* kShow = R"(Usage: zerda-builder show RECIPE [--reveal] [--password-fd N]

Prints the recipe. Passwords are masked unless --reveal is given and the recipe was opened
with the Supervisor password; with the Operator password nothing of the recipe is shown.

Secret (one line): the recipe's file password (.zkf only).
)";

// Also documents the recipe options that edit refers to with "see new --help". The secrets are
// listed in the order in which they are to be given: the file passwords first for a .zkf recipe,
// then the token passwords unless --from supplies them.
const char* kNew =
    R"(Usage: zerda-builder new RECIPE [--from FILE.xml] [recipe options] [--password-fd N]

Writes a new recipe (.zkf or .xml). Recipe options (also for edit):
  --vid A.B.C.D            the tokens' VID (required; 0.0.0.0 is refused)
  --pin-mode keep|reset|set       end-user PIN: keep, clear, or set (default keep)
  --user-key keep|random          user AES key: keep or a new random key (default keep)
  --partition1 SIZE,READER,WRITER  e.g. 16,developer,admin; SIZE 8|16|32 (32 = to the end),
  --partition2 SIZE,READER,WRITER  levels everyone|admin|developer|user (default 16,developer,
                                   developer for both)
  --data-hex HEX64 | --data-text TEXT | --data-file FILE   the 32 bytes of default data
  --rsa none|256|512|1024          RSA key pair to generate per token (default none)
  --rsa-by-user no|yes             store the key pair at the end user's level
  --from FILE.xml                  start from the values of an .xml recipe (its credentials
                                   included; no token passwords are asked)

Secrets, one line each, in this order:
  for a .zkf RECIPE: the Supervisor file password, then the Operator file password
    (1-16 characters each, different);
  without --from: the tokens' current administrator password (empty for new tokens), the
    new administrator password, the developer password, and with --pin-mode set the PIN.
)";

// Gives the order of up to three groups of secrets, which depends on --change credentials,
// --new-file-passwords and whether the file already has passwords.
const char* kEdit = R"(Usage: zerda-builder edit RECIPE [recipe options] [--change credentials]
                          [--new-file-passwords] [--password-fd N]

Opens the recipe with its Supervisor password, applies the recipe options (see new --help)
and saves it in place.

Secrets, one line each, in this order: the Supervisor file password (.zkf); with
--change credentials the four token passwords as for new; with --new-file-passwords (or
when the file has none) the new Supervisor and Operator file passwords.
)";

// The secrets asked for depend on the file types: a .zkf source needs its Supervisor password, and
// a .zkf target needs two new file passwords.
const char* kConvert = R"(Usage: zerda-builder convert SOURCE TARGET [--password-fd N]

Converts between .zkf and .xml recipes (.zkf to .zkf sets new file passwords). An .xml
recipe holds the token credentials in plain text.

Secrets, one line each: the Supervisor password of a .zkf SOURCE; for a .zkf TARGET the new
Supervisor and Operator file passwords.
)";

// The only command without a secret; Unknown names the state shown when a token's status cannot be
// read.
const char* kStatus = R"(Usage: zerda-builder status [--serial S]

Lists the plugged-in tokens (or the one given): serial, version, state (Active, Disabled,
Blocked, Crashed, or Unknown when the status cannot be read), RSA key length and which
credentials are set.
)";

// One text serves reset, enable and clear-pin, so its Usage line names all three and each action
// is described in it.
const char* kReset =
    R"(Usage: zerda-builder reset|enable|clear-pin --serial S --vid A.B.C.D [--password-fd N]

  reset      returns the token to the empty state (passwords, keys, partitions, data)
  enable     re-enables a Disabled token
  clear-pin  clears the end user's PIN (the PIN becomes 16 zero bytes)

Secret (one line): the token's administrator password. Four wrong administrator passwords
disable a token; four more while it is Disabled block it.
)";

}  // namespace

// Compares whole names only; an unknown command or a misspelt one falls through to the overview.
const char* helpText(const std::string& command) {
    if (command == "program") return kProgram;
    if (command == "show") return kShow;
    if (command == "new") return kNew;
    if (command == "edit") return kEdit;
    if (command == "convert") return kConvert;
    if (command == "status") return kStatus;
    // The three actions that runResetAction takes as a parameter share one help text.
    if (command == "reset" || command == "enable" || command == "clear-pin") return kReset;
    return kOverview;
}

}  // namespace zerda::builder::cli
