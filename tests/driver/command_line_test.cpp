// Start-up through the real binary: banner, usage, and where the
// configuration is looked for.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/startup.h"
#include "support/build_info.h"
#include "support/test_support.h"

namespace {

// Ends in its own newline, so a test adds the one line it expects next and compares standard
// output as a whole. A quiet run that succeeds prints neither.
const std::string kBanner = "Skelda 0.2 (c) 2026 the Skelda developers\n";
// The leading space belongs to standard output. On standard error the same words follow the
// "skelda: " prefix.
const std::string kUsage = " Usage: Skelda EchoArea FromName ToName Subj [attr] < filename\n";

// Every way to the usage line: too few words, an option without its value,
// an unknown option. The line stays as it always was; standard error says
// the same, after the named mistake (options_test.cpp) when there is one,
// and after a netmail's mistake the netmail's form, which the line lacks.
TEST(CommandLine, EveryWayToTheUsageLine) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  // The first four rows give known options but too few words, so the usage text stands alone. The
  // other rows hold a mistake that is reported ahead of it.
  const struct {
    std::vector<std::string> args;
    // True when standard error must hold something before the usage text.
    bool mistakeNamed;
    // True when a second usage line, the one with -n, must follow the first. Rows that leave it
    // out get false.
    bool netmail = false;
  } cases[] = {
      {{}, false},
      {{"AREA", "From", "To"}, false},
      {{"-n", "2:250/100", "Joe", "Sysop"}, false, true},
      {{"--netmail=2:250/100", "Joe"}, false, true},
      {{"-n"}, true, true},
      {{"-qn"}, true, true},
      {{"--attach", "Joe", "Sysop", "file"}, true, true},
      {{"-c"}, true},
      {{"-y", "AREA", "F", "T", "S"}, true},
  };
  for (const auto& c : cases) {
    const ToolResult result = sandbox.Post(c.args);
    // Labels a failure with the first argument. The row without arguments needs a name of its own,
    // because indexing an empty vector is undefined.
    const std::string words = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(result.status, 1) << words;
    EXPECT_EQ(result.out, kBanner + kUsage) << words;
    // Built per row: one line for an echo mail mistake, two for a netmail one. It is compared with
    // the end of standard error, so the wording of the named mistake stays free here.
    const std::string usage =
        "skelda: Usage: Skelda EchoArea FromName ToName Subj [attr] < filename\n" +
        std::string(c.netmail ? "skelda: -n: a netmail is posted as skelda [OPTION]... -n "
                                "ADDRESS FromName ToName Subj [attr] < body\n"
                              : "");
    // The length check must come first. Sizes are unsigned, so for a shorter output the
    // subtraction would wrap to a huge offset and compare would throw.
    EXPECT_TRUE(result.err.size() >= usage.size() &&
                result.err.compare(result.err.size() - usage.size(), usage.size(), usage) == 0)
        << words << ": " << result.err;
    // With the ending already matched, extra length can only be text in front of the usage lines.
    // Equal length means no mistake was named.
    EXPECT_EQ(result.err.size() > usage.size(), c.mistakeNamed) << words << ": " << result.err;
  }
  // None of these runs may leave a file in the outbound directory.
  EXPECT_TRUE(ListDirectory(sandbox.OutDir()).empty());
}

TEST(CommandLine, AMissingConfigurationIsNamedInFull) {
  // No configuration is written into this sandbox, so the lookup beside the binary must fail.
  ToolSandbox sandbox;
  const ToolResult result = sandbox.Post({"AREA", "From", "To", "Subject"});
  // Status 2 marks a command line that was accepted and a run that failed later. A wrong command
  // line gives 1.
  EXPECT_EQ(result.status, 2);
  // Every place looked in, in one line, and how to name one.
  const std::string places =
      "Can not open " + sandbox.ConfigPath() + " or " SKELDA_SYSCONFDIR "/skelda/skelda.CFG\n";
  EXPECT_EQ(result.out, kBanner + places);
  EXPECT_EQ(result.err, "skelda: " + places +
                            "skelda: configuration: none of them is there (name one with -c FILE "
                            "or SKELDA_CONFIG)\n");
  // The binary is still alone in its directory: the failed run created nothing beside itself.
  EXPECT_EQ(ListDirectory(sandbox.Path("bin")), std::vector<std::string>{"skelda"});
}

TEST(CommandLine, WhereTheConfigurationIsLookedFor) {
  // The arguments are the -c value, the SKELDA_CONFIG value, the path of the executable and the
  // system configuration directory. With neither name given, two candidates come back in the order
  // they are tried: "/usr/bin/skelda" gains ".CFG", and "/etc" gains "/skelda/skelda.CFG".
  ConfigurationSearch search = FindConfiguration(nullptr, nullptr, "/usr/bin/skelda", "/etc");
  EXPECT_FALSE(search.named);
  // Asserted rather than expected, because the next lines index the candidates.
  ASSERT_EQ(search.count, 2);
  EXPECT_EQ(search.candidates[0], "/usr/bin/skelda.CFG");
  EXPECT_EQ(search.candidates[1], "/etc/skelda/skelda.CFG");
  search = FindConfiguration(nullptr, "", "/opt/fido/skelda", "/opt/fido/etc");
  EXPECT_EQ(search.count, 2) << "an empty SKELDA_CONFIG counts for nothing";
  EXPECT_EQ(search.candidates[1], "/opt/fido/etc/skelda/skelda.CFG");
  // A name from either source becomes the sole candidate, so the default places are no longer a
  // fallback.
  search = FindConfiguration(nullptr, "/srv/f.CFG", "/usr/bin/skelda", "/etc");
  EXPECT_TRUE(search.named);
  ASSERT_EQ(search.count, 1);
  EXPECT_EQ(search.candidates[0], "/srv/f.CFG");
  search = FindConfiguration("/x.CFG", "/srv/f.CFG", "/usr/bin/skelda", "/etc");
  EXPECT_EQ(search.candidates[0], "/x.CFG") << "-c wins";

  // Through the binary: -c over SKELDA_CONFIG over the file beside it.
  ToolSandbox sandbox;
  // Stops after "Origin " so that each file can finish the line with its own text. The origin in
  // the packet then tells which file was read.
  const std::string base =
      "Address 2:250/100\nAddressFrom 2:250/100.7\nPKTdir " + sandbox.OutDir() + "\nOrigin ";
  const std::string option = sandbox.Path("option.CFG");
  const std::string environment = sandbox.Path("environment.CFG");
  WriteFile(option, base + "from -c\n");
  WriteFile(environment, base + "from SKELDA_CONFIG\n");
  sandbox.WriteConfig(base + "from beside\n");
  const struct {
    // args holds options alone; the four words are appended in the loop, since options have to
    // precede them.
    std::vector<std::string> args, environment;
    std::string origin;
  } cases[] = {
      {{"-c", option}, {"SKELDA_CONFIG=" + environment}, "from -c"},
      {{}, {"SKELDA_CONFIG=" + environment}, "from SKELDA_CONFIG"},
      {{}, {"SKELDA_CONFIG="}, "from beside"},
      {{}, {}, "from beside"},
  };
  for (const auto& c : cases) {
    // The run is built first and started separately, so that its environment can be set per row.
    ToolRun run = sandbox.PostRun(c.args, "body\n");
    run.args.insert(run.args.end(), {"AREA", "F", "T", "S"});
    run.environment = c.environment;
    const ToolResult result = RunProgram(sandbox.Binary(), run);
    ASSERT_EQ(result.status, 0) << c.origin << ": " << result.out << result.err;
    // Each turn removes its packet, so the last one listed is the one this run wrote. Asserting
    // status 0 beforehand guards against calling back() on an empty list.
    const std::string packet = sandbox.OutDir() + "/" + sandbox.Packets().back();
    // The closing "\r" pins the end of the line, so an origin with anything after the expected
    // text does not match.
    EXPECT_NE(ReadFile(packet).find(" * Origin: " + c.origin + "\r"), std::string::npos)
        << c.origin;
    unlink(packet.c_str());
  }
  // A named file that is not there is reported, never passed over.
  ToolRun run = sandbox.PostRun({"AREA", "F", "T", "S"});
  // The file beside the binary still exists here and would work. Status 2 and a message with a
  // single path show that it was not tried.
  run.environment = {"SKELDA_CONFIG=" + sandbox.Path("absent.CFG")};
  const ToolResult result = RunProgram(sandbox.Binary(), run);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, kBanner + "Can not open " + sandbox.Path("absent.CFG") + "\n");
}

// Four words are the least an echo mail needs, and words after the attribute are accepted. Getting
// as far as a complaint about the file's content proves that the words were accepted.
TEST(CommandLine, FourAndSixWordsBothReachTheConfiguration) {
  ToolSandbox sandbox;
  // Has an address but no Origin, so a run that reads it stops with status 2 and a message of its
  // own, unlike the usage error with status 1.
  sandbox.WriteConfig("Address 2:250/100\n");
  for (const auto& args :
       {std::vector<std::string>{"AREA", "From", "To", "Subject"},
        std::vector<std::string>{"AREA", "From", "To", "Subject", "PK", "ignored", "words"}}) {
    const ToolResult result = sandbox.Post(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, kBanner + "Missing Origin line in CFG file\n");
  }
}

// The file's name follows the executable's name, with the extension replaced: "poster.bin" looks
// for "poster.CFG".
TEST(CommandLine, TheConfigurationLiesBesideTheExecutable) {
  // The binary copied elsewhere, under another name, and run from a third
  // directory through a relative path: it still reads the file beside itself.
  ToolSandbox sandbox;
  ScratchDir other, cwd;
  MakeDirectory(other / "fido");
  const std::string binary = other / "fido/poster.bin";
  WriteFile(binary, ReadFile(sandbox.Binary()));
  // The copy is made by content alone, so it has to be made executable before it can be started.
  chmod(binary.c_str(), 0755);
  // The right file and the decoys must fail differently. "Address *" gives "Invalid address *",
  // which a file holding just an Origin line cannot produce.
  WriteFile(other / "fido/poster.CFG", "Address *\n");
  WriteFile(cwd / "poster.CFG", "Origin wrong file\n");

  ToolRun run;
  run.args = {"AREA", "From", "To", "Subject"};
  run.directory = other / "fido";
  ToolResult result = RunProgram("./poster.bin", run);
  EXPECT_EQ(result.out, kBanner + "Invalid address *\n");

  // The current directory now holds a poster.CFG of its own, which must be ignored in favour of
  // the one beside the binary.
  run.directory = cwd.path();
  result = RunProgram(binary, run);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, kBanner + "Invalid address *\n");

  // Started through a symbolic link in another directory, by its absolute
  // path: the file beside the binary itself, not the one beside the link.
  MakeDirectory(cwd / "bin");
  // The link keeps the name poster.bin, so both directories offer a poster.CFG and just the
  // directory decides which is read.
  ASSERT_EQ(symlink(binary.c_str(), (cwd / "bin/poster.bin").c_str()), 0);
  WriteFile(cwd / "bin/poster.CFG", "Origin wrong file\n");
  result = RunProgram(cwd / "bin/poster.bin", run);
  EXPECT_EQ(result.out, kBanner + "Invalid address *\n");
}

}  // namespace

namespace {

// What one call of ParseCommandLine gave back. The pointers in request lead into the words kept by
// Parse, while problem is a copy.
struct Parsed {
  CommandLineVerdict verdict;
  RunRequest request;
  std::string problem;
};

// The request borrows the words, so they are kept for as long as the tests run.
Parsed Parse(const std::vector<std::string>& words) {
  // A deque, because push_back leaves its existing elements where they are. A growing vector would
  // move the strings, and a short string keeps its characters inside the object, so pointers
  // already in argv would dangle. Static, because the returned request outlives this call.
  static std::deque<std::string> kept;
  std::vector<char*> argv;
  kept.push_back("skelda");
  argv.push_back(kept.back().data());
  for (const std::string& word : words) {
    kept.push_back(word);
    argv.push_back(kept.back().data());
  }
  // Shaped like the argv of main: a null pointer ends the array but is not counted. For {"-c"} the
  // array has three entries and the count passed is 2.
  argv.push_back(nullptr);
  Parsed parsed;
  const char* problem = nullptr;
  parsed.verdict =
      ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data(), &parsed.request, &problem);
  // Stays null when the parser names no problem, and a std::string must not be built from null.
  parsed.problem = problem != nullptr ? problem : "";
  return parsed;
}

// Lets a missing value and a given one be compared in the same way. Comparing as strings also
// checks the characters rather than the pointers.
std::string Text(const char* text) {
  return text != nullptr ? text : "(null)";
}

// Letters may share one dash, and the first that takes a value swallows the rest of the word:
// "-qc/etc/x.CFG" is quiet with that path, but "-cq" names a file "q" and is not quiet. At least
// four words must remain after the options, so "-q AREA F T" is a usage error. A lone "-" counts
// as a word.
TEST(CommandLine, OptionsComeBeforeTheWords) {
  struct Case {
    std::vector<std::string> words;
    CommandLineVerdict verdict;
    bool quiet;
    // Expected results as Text() gives them, so "(null)" means not given. Usage rows leave them
    // empty.
    std::string config, area, attributes;
  } const cases[] = {
      {{"AREA", "F", "T", "S"}, CommandLineVerdict::Post, false, "(null)", "AREA", "(null)"},
      {{"AREA", "F", "T", "S", "pk", "more"},
       CommandLineVerdict::Post,
       false,
       "(null)",
       "AREA",
       "pk"},
      {{"-q", "AREA", "F", "T", "S"}, CommandLineVerdict::Post, true, "(null)", "AREA", "(null)"},
      {{"-q", "-c", "/etc/x.CFG", "AREA", "F", "T", "S"},
       CommandLineVerdict::Post,
       true,
       "/etc/x.CFG",
       "AREA",
       "(null)"},
      {{"-qc/etc/x.CFG", "AREA", "F", "T", "S"},
       CommandLineVerdict::Post,
       true,
       "/etc/x.CFG",
       "AREA",
       "(null)"},
      {{"-cq", "AREA", "F", "T", "S"}, CommandLineVerdict::Post, false, "q", "AREA", "(null)"},
      {{"--", "-AREA", "F", "T", "S"},
       CommandLineVerdict::Post,
       false,
       "(null)",
       "-AREA",
       "(null)"},
      // An option among the words was meant as one: a mistake, unless "--"
      // came before.
      {{"AREA", "-q", "T", "S"}, CommandLineVerdict::Usage, false, "", "", ""},
      {{"AREA", "F", "T", "S", "-c", "x.CFG"}, CommandLineVerdict::Usage, false, "", "", ""},
      {{"-c", "x.CFG", "Joe", "Boss", "Subj", "P", "-n", "2:250/1"},
       CommandLineVerdict::Usage,
       false,
       "",
       "",
       ""},
      {{"AREA", "F", "T", "S", "P", "more", "--config=x"},
       CommandLineVerdict::Usage,
       false,
       "",
       "",
       ""},
      {{"AREA", "F", "-qc", "S"}, CommandLineVerdict::Usage, false, "", "", ""},
      {{"AREA", "F", "-nq", "S"}, CommandLineVerdict::Usage, false, "", "", ""},
      {{"--", "AREA", "F", "T", "-c"}, CommandLineVerdict::Post, false, "(null)", "AREA", "(null)"},
      // Spelled as no option: words.
      {{"AREA", "F", "T", "-1"}, CommandLineVerdict::Post, false, "(null)", "AREA", "(null)"},
      {{"AREA", "F", "T", "-qx"}, CommandLineVerdict::Post, false, "(null)", "AREA", "(null)"},
      {{"AREA", "F", "T", "--crashed"},
       CommandLineVerdict::Post,
       false,
       "(null)",
       "AREA",
       "(null)"},
      {{"AREA", "F", "T", "--"}, CommandLineVerdict::Post, false, "(null)", "AREA", "(null)"},
      {{"-x", "AREA", "F", "T", "S"}, CommandLineVerdict::Usage, false, "", "", ""},
      {{"-q", "AREA", "F", "T"}, CommandLineVerdict::Usage, true, "", "", ""},
      {{"-c"}, CommandLineVerdict::Usage, false, "", "", ""},
      {{"-", "F", "T", "S"}, CommandLineVerdict::Post, false, "(null)", "-", "(null)"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.words);
    std::string words;
    for (const std::string& word : c.words)
      words += word + " ";
    EXPECT_EQ(parsed.verdict, c.verdict) << words;
    // For other verdicts nothing beyond the verdict is compared, so the remaining columns of those
    // rows have no effect.
    if (parsed.verdict != CommandLineVerdict::Post) continue;
    EXPECT_EQ(parsed.request.quiet, c.quiet) << words;
    EXPECT_EQ(Text(parsed.request.configPath), c.config) << words;
    EXPECT_EQ(Text(parsed.request.post.areaTag), c.area) << words;
    EXPECT_EQ(Text(parsed.request.post.attributeLetters), c.attributes) << words;
    EXPECT_FALSE(parsed.request.post.netmail) << words;
  }
}

TEST(CommandLine, NetmailTakesAnAddressAndNoAreaTag) {
  Parsed parsed = Parse({"-n", "2:5020/1.3", "Joe", "Sysop", "Hello", "P"});
  ASSERT_EQ(parsed.verdict, CommandLineVerdict::Post);
  // Refers into parsed, so the next assignment to parsed changes what it shows. The checks through
  // it have to stay above that.
  const PostRequest& post = parsed.request.post;
  EXPECT_TRUE(post.netmail);
  EXPECT_EQ(post.areaTag, nullptr);
  EXPECT_EQ(Text(post.fromName), "Joe");
  EXPECT_EQ(Text(post.toName), "Sysop");
  EXPECT_EQ(Text(post.subject), "Hello");
  EXPECT_EQ(Text(post.attributeLetters), "P");
  EXPECT_EQ(post.netmailTo.zone, 2);
  EXPECT_EQ(post.netmailTo.net, 5020);
  EXPECT_EQ(post.netmailTo.node, 1);
  EXPECT_EQ(post.netmailTo.point, 3);

  // The address may be joined to the option, here behind -q in the same word. No attribute word
  // follows, so that field must be null.
  parsed = Parse({"-qn2:250/100", "Joe", "Sysop", "Hi"});
  EXPECT_EQ(parsed.verdict, CommandLineVerdict::Post);
  EXPECT_TRUE(parsed.request.quiet);
  EXPECT_EQ(parsed.request.post.attributeLetters, nullptr);

  // Every number written out and within 0..32767: a netmail must never reach
  // a system its sender did not name.
  for (const char* bad : {"2:250/*", "2/250", "fido", "", "2:250/65637", "2:250/101.65536", ":",
                          "2:250/", "2:250", "2", "2:250/100.", "2:250/100 note", "2:250/32768",
                          "-2:250/100", "2:250/100.7.1", ":250/100"}) {
    // The three words are complete, so the address is the one thing wrong. In 16 bits 65637 would
    // wrap to 101 (65637 - 65536) and reach another node, and 32768 is one past the limit. The
    // empty address still counts as a given value, hence InvalidAddress and not Usage.
    parsed = Parse({"-n", bad, "Joe", "Sysop", "Hi"});
    EXPECT_EQ(parsed.verdict, CommandLineVerdict::InvalidAddress) << bad;
    // The problem is the address exactly as typed, ready to be shown in the message.
    EXPECT_EQ(parsed.problem, bad);
  }
  // A good address does not make up for a missing subject.
  EXPECT_EQ(Parse({"-n", "2:250/100", "Joe", "Sysop"}).verdict, CommandLineVerdict::Usage);

  // Both ends of the range are accepted: 32767 in each place, and zeros below.
  parsed = Parse({"-n", "32767:32767/32767.32767", "Joe", "Sysop", "Hi"});
  ASSERT_EQ(parsed.verdict, CommandLineVerdict::Post);
  EXPECT_EQ(parsed.request.post.netmailTo.zone, 32767);
  EXPECT_EQ(parsed.request.post.netmailTo.point, 32767);
  parsed = Parse({"-n", "0:0/0", "Joe", "Sysop", "Hi"});
  EXPECT_EQ(parsed.verdict, CommandLineVerdict::Post);
}

TEST(CommandLine, QuietPrintsNothingUnlessSomethingFailed) {
  ToolSandbox sandbox;
  sandbox.WriteStandardConfig();
  ToolResult result = sandbox.Post({"-q", "AREA", "From", "To", "Subject"}, "body\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(sandbox.Packets().size(), 1u);

  // A failure reads the same as without -q, its reason included.
  chmod(sandbox.OutDir().c_str(), 0755);
  // Replaces the working configuration with one that lacks an Origin, so the same kind of command
  // now fails.
  sandbox.WriteConfig("Address 2:250/100\n");
  result = sandbox.Post({"-q", "AREA", "From", "To", "Subject"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, kBanner + "Missing Origin line in CFG file\n");
  EXPECT_EQ(result.err, "skelda: Missing Origin line in CFG file\n");
  // A file named with -c is the single candidate, so standard error can add the system's own
  // reason for that path.
  result = sandbox.Post({"-q", "-c", sandbox.Path("absent.CFG"), "AREA", "From", "To", "S"});
  EXPECT_EQ(result.out, kBanner + "Can not open " + sandbox.Path("absent.CFG") + "\n");
  EXPECT_EQ(result.err, "skelda: Can not open " + sandbox.Path("absent.CFG") + "\nskelda: " +
                            sandbox.Path("absent.CFG") + ": No such file or directory\n");
  // Quiet is already set when the unknown option is met, yet banner and usage still appear.
  result = sandbox.Post({"-q", "-x", "AREA", "From", "To", "Subject"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kBanner + kUsage);
}

TEST(CommandLine, ConfigurationNamedByOption) {
  ToolSandbox sandbox;
  // Its origin differs from the one in the named file, so the packet shows which of the two was
  // read.
  sandbox.WriteConfig("Origin the file beside the binary, not to be read\n");
  ScratchDir etc;
  const std::string config = etc / "fidonet.conf";  // any name: no extension is forced
  WriteFile(config, "Address 2:250/100\nAddressFrom 2:250/100.7\nPKTdir " + sandbox.OutDir() +
                        "\nOrigin Read through -c\n");
  // The same file in three spellings: as a separate word, joined to -c, and after a combined -qc
  // with "--" closing the options.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-c", config, "AREA", "F", "T", "S"},
        std::vector<std::string>{"-c" + config, "AREA", "F", "T", "S"},
        std::vector<std::string>{"-qc", config, "--", "AREA", "F", "T", "S"}}) {
    const ToolResult result = sandbox.Post(args, "body\n");
    EXPECT_EQ(result.status, 0) << result.out;
  }
  // One packet per run, so a later run did not overwrite an earlier one. Asserted because the next
  // line takes the first entry.
  ASSERT_EQ(sandbox.Packets().size(), 3u);
  EXPECT_NE(ReadFile(sandbox.OutDir() + "/" + sandbox.Packets()[0]).find("Read through -c"),
            std::string::npos);
}

TEST(CommandLine, NetmailErrorsComeBeforeTheConfiguration) {
  ToolSandbox sandbox;  // no configuration at all
  // The first two rows stop at the address with status 1, though no configuration exists either.
  // The third has a good address, gets as far as the lookup and fails there with status 2, which
  // shows the order of the checks.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } const cases[] = {
      {{"-n", "2:250/x", "Joe", "Sysop", "Hi"}, 1, kBanner + "Invalid address 2:250/x\n"},
      {{"-n", "*", "Joe", "Sysop", "Hi"}, 1, kBanner + "Invalid address *\n"},
      {{"-n", "2:250/100", "Joe", "Sysop", "Hi"},
       2,
       kBanner + "Can not open " + sandbox.ConfigPath() +
           " or " SKELDA_SYSCONFDIR "/skelda/skelda.CFG\n"},
  };
  for (const Case& c : cases) {
    const ToolResult result = sandbox.Post(c.args);
    // The expected output serves as the label, since it differs from row to row.
    EXPECT_EQ(result.status, c.status) << c.out;
    EXPECT_EQ(result.out, c.out);
  }
}

}  // namespace
