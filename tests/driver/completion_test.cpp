// The bash completion, run by bash as a line is completed: options, keys,
// character sets, files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/build_info.h"
#include "support/test_support.h"

namespace {

// What the bash completion offers for a command line, the cursor at its
// end: the candidates, one a line, sorted.
std::string Completions(const char* script, const char* function, const std::string& command,
                        const std::string& line, const std::string& directory) {
  // The script comes from the source tree named by SKELDA_SOURCE_DIR, not from a copy installed on
  // the machine.
  const std::string source = std::string(SKELDA_SOURCE_DIR) + "/completion/" + script;
  // COMP_WORDS as bash splits them, "=" a word of its own.
  const std::string program = "source '" + source +
                              "'\n"
                              "COMP_WORDBREAKS=$' \\t\\n\"\\'><=;|&(:'\n"
                              "COMP_LINE=\"$1\"; COMP_POINT=${#COMP_LINE}\n"
                              "read -ra COMP_WORDS <<< \"$(sed 's/=/ = /g' <<< \"$COMP_LINE\")\"\n"
                              "[[ $COMP_LINE == *' ' || $COMP_LINE == *= ]] && COMP_WORDS+=('')\n"
                              "COMP_WORDS[0]=\"$2\"; COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
                              "compopt() { :; }\n" +
                              function + "\nprintf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
  // After -c, bash takes "bash" as $0, the line as $1 and the command as $2. Passed this way, the
  // line needs no quoting inside the program text, and $2 replaces the first word, so the script
  // sees the path of the built binary there.
  ToolRun run = RunWithArgs({"-c", program, "bash", line, command});
  // File candidates are relative to this directory, which is why the expected names below are
  // "bin" and "in/a.pkt" rather than full paths.
  run.directory = directory;
  const ToolResult result = RunProgram("bash", run);
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

TEST(Completion, BashCompletesOptionsKeysCharsetsAndPackets) {
  ToolSandbox sandbox;
  const std::string skelda = sandbox.Binary();
  const auto complete = [&](const std::string& line) {
    return Completions("skelda", "_skelda", skelda, line, sandbox.Path(""));
  };
  EXPECT_EQ(complete("skelda --ho"), "--hold\n");
  EXPECT_EQ(complete("skelda --te"), "--test-config\n");
  EXPECT_EQ(complete("skelda -o Addr"), "Address=\nAddressFrom=\n");
  EXPECT_EQ(complete("skelda -o Charset=CP86"), "CP865\nCP866\n");
  EXPECT_EQ(complete("skelda -o InputCharset=LATIN-"), "LATIN-1\nLATIN-2\nLATIN-5\nLATIN-9\n");
  EXPECT_EQ(complete("skelda --option=TZ"), "TZUTC=\n");
  EXPECT_EQ(complete("skelda -c bi"), "bin\n");
  EXPECT_EQ(complete("skelda --att"), "--attach\n");
  EXPECT_EQ(complete("skelda -o AttachD"), "AttachDir=\n");
  // -o refuses a password, which the process list would show.
  EXPECT_EQ(complete("skelda -o P"), "PKTdir=\n");
  EXPECT_EQ(complete("skelda -o Pass"), "\n");
  // With --attach a word names the file to send.
  EXPECT_EQ(complete("skelda -n 2:250/1 --attach Joe All bi"), "bin\n");
  EXPECT_EQ(complete("skelda -n 2:250/1 Joe All bi"), "\n");  // nothing

  MakeDirectory(sandbox.Path("in"));
  WriteFile(sandbox.Path("in/a.pkt"), "");
  WriteFile(sandbox.Path("in/B.PKT"), "");
  WriteFile(sandbox.Path("in/notes.txt"), "");
  WriteFile(sandbox.Path("in/c.bad"), "");
  EXPECT_EQ(
      Completions("skelda-view", "_skelda_view", kBuiltViewer, "skelda-view in/", sandbox.Path("")),
      "in/B.PKT\nin/a.pkt\nin/c.bad\n");
  EXPECT_EQ(Completions("skelda-view", "_skelda_view", kBuiltViewer, "skelda-view --ch",
                        sandbox.Path("")),
            "--check\n");
  EXPECT_EQ(Completions("skelda-view", "_skelda_view", kBuiltViewer, "skelda-view --repair --for h",
                        sandbox.Path("")),
            "hpt\n");
}

}  // namespace
