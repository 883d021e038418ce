// The command line's message style: the program's name, the command's, the kind, and outside
// text that can neither break the line nor steer the terminal.
#include <gtest/gtest.h>

#include <string>

#include "output/Messages.h"

namespace {

using namespace talvxml::cli;

TEST(Messages, BeginWithTheProgramAndTheCommand) {
    EXPECT_EQ(Message("cannot list folder 'in'"), "talvxml: cannot list folder 'in'");
    EXPECT_EQ(ErrorMessage("no extension"), "talvxml: error: no extension");
    EXPECT_EQ(WarningMessage("no UniqueID"), "talvxml: warning: no UniqueID");
    EXPECT_EQ(CommandMessage("verify", "2 documents checked"),
              "talvxml verify: 2 documents checked");
    EXPECT_EQ(CommandMessage("", "x"), "talvxml: x");
    EXPECT_EQ(UsageMessage("convert", "INPUT is empty"),
              "talvxml convert: INPUT is empty (see 'talvxml convert --help')");
    EXPECT_EQ(UsageMessage("", "unknown option '--x'"),
              "talvxml: unknown option '--x' (see 'talvxml --help')");
    EXPECT_EQ(std::string(kMessageStart), Message(""));
}

TEST(Messages, ShowOutsideTextPrintableOnOneLine) {
    const std::string name = "a\nb\x1b[2J\xff";
    for (const std::string& message :
         {Message(name), ErrorMessage(name), WarningMessage(name), CommandMessage("convert", name),
          UsageMessage("convert", name)}) {
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_EQ(message.find('\x1b'), std::string::npos) << message;
        EXPECT_NE(message.find("a\\x0Ab\\x1B[2J\\xFF"), std::string::npos) << message;
    }
    // Text made printable before stays as it is.
    EXPECT_EQ(Message("a\\x0Ab"), "talvxml: a\\x0Ab");
}

} // namespace
