#pragma once

#include <string>

// Where the configuration is looked for: the file -c or SKELDA_CONFIG names
// (named, the only one), or the file beside the executable with the
// extension CFG, then sysconfdir/skelda/skelda.CFG.
struct ConfigurationSearch {
  bool named = false;
  int count = 0;
  std::string candidates[2];
};

ConfigurationSearch FindConfiguration(const char* option, const char* environment,
                                      const char* executable, const char* sysconfdir);

// The whole run: banner, arguments, configuration path, then the post.
// Returns the exit status.
int RunSkelda(int argc, char** argv);
