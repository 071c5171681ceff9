// Start-up through the real binary: banner, usage, and where the
// configuration is looked for.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

const std::string kBanner = "Skelda 0.2 (c) 2026 the Skelda developers\n";
const std::string kUsage = " Usage: Skelda EchoArea FromName ToName Subj [attr] < filename\n";

TEST(CommandLine, TooFewWordsPrintTheUsageLine) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  for (const auto& args :
       {std::vector<std::string>{}, std::vector<std::string>{"AREA", "From", "To"}}) {
    const ToolResult result = sandbox.Post(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, kBanner + kUsage);
    EXPECT_EQ(result.err, "");
  }
  EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty());
}

TEST(CommandLine, AMissingConfigurationIsNamedInFull) {
  ToolSandbox sandbox;
  const ToolResult result = sandbox.Post({"AREA", "From", "To", "Subject"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, kBanner + "Can not open " + sandbox.ConfigPath() + "\n");
  EXPECT_EQ(result.err, "skelda: " + sandbox.ConfigPath() + ": No such file or directory\n");
  EXPECT_EQ(ListDirectory(sandbox.Path("bin")), std::vector<std::string>{"skelda"});
}

TEST(CommandLine, FourAndSixWordsBothReachTheConfiguration) {
  ToolSandbox sandbox;
  sandbox.WriteConfig("Address 2:250/100\n");
  for (const auto& args :
       {std::vector<std::string>{"AREA", "From", "To", "Subject"},
        std::vector<std::string>{"AREA", "From", "To", "Subject", "PK", "ignored", "words"}}) {
    const ToolResult result = sandbox.Post(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, kBanner + "Missing Origin line in CFG file\n");
  }
}

TEST(CommandLine, TheConfigurationLiesBesideTheExecutable) {
  // The binary copied elsewhere, under another name, and run from a third
  // directory through a relative path: it still reads the file beside itself.
  ToolSandbox sandbox;
  ScratchDir other, cwd;
  MakeDirectory(other / "fido");
  const std::string binary = other / "fido/poster.bin";
  WriteFile(binary, ReadFile(sandbox.Binary()));
  chmod(binary.c_str(), 0755);
  WriteFile(other / "fido/poster.CFG", "Address *\n");
  WriteFile(cwd / "poster.CFG", "Origin wrong file\n");

  ToolRun run;
  run.args = {"AREA", "From", "To", "Subject"};
  run.directory = other / "fido";
  ToolResult result = RunProgram("./poster.bin", run);
  EXPECT_EQ(result.out, kBanner + "Invalid address *\n");

  run.directory = cwd.path();
  result = RunProgram(binary, run);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, kBanner + "Invalid address *\n");
}

}  // namespace
