#pragma once

// The whole run: banner, arguments, configuration path, then the post.
// Returns the exit status.
int RunSkelda(int argc, char** argv);
