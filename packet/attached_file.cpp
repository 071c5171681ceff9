#include "packet/attached_file.h"

#include <cerrno>

#include "packet/packet_format.h"
#include "support/failure.h"
#include "support/format_text.h"
#include "support/io_buffer.h"
#include "support/path.h"

AttachedFile::~AttachedFile() {
  if (!kept && !published.empty()) PlatformRemoveIfSame(published.c_str(), identity);
}

std::string AttachedNameProblem(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return "names no file";
  if (name.size() > SUBJECT_FIELD_LIMIT) {
    return "its name is " + CountOf(name.size(), "byte") + ", more than the " +
           std::to_string(SUBJECT_FIELD_LIMIT) + " a subject holds";
  }
  for (const char byte : name) {
    if (byte <= ' ' || byte >= 0x7F) {
      return "its name holds a blank or a byte outside printable ASCII, which tossers and "
             "mailers cannot find it by";
    }
  }
  return "";
}

bool OpenAttachedFile(AttachedFile& file, const char* path) {
  file.path = path;
  const PathParts parts = SplitPath(path, kNativePathStyle);
  file.name = std::string(parts.name) + std::string(parts.extension);
  const std::string problem = AttachedNameProblem(file.name);
  if (!problem.empty()) {
    NoteFailureReason(path, problem.c_str());
    return Fail(Failure::CanNotAttach, path);
  }
  int error = 0;
  file.source = PlatformOpenRegularFile(path, &error);
  if (!file.source.IsOpen()) {
    NoteReadError(path, error);
    return Fail(Failure::CanNotAttach, path);
  }
  return true;
}

bool PublishAttachedFile(AttachedFile& file, const char* directory) {
  const std::string target = std::string(directory) + file.name;
  PendingPacket copy;
  int error = 0;
  if (!CreatePacketFileFor(copy, target.c_str(), false, &error)) {
    NoteSystemError(target.c_str(), error);
    return Fail(Failure::ErrorCreating, target);
  }
  IoBuffer block = AllocateIoBuffer(OUTPUT_BUFFER_SIZE);
  for (;;) {
    const long count = PlatformRead(file.source.fd(), block.get(), OUTPUT_BUFFER_SIZE, &error);
    if (count < 0) {
      NoteSystemError(file.path.c_str(), error);
      return Fail(Failure::ErrorWriting, target);
    }
    if (count == 0) break;
    OutputPut(copy.out, block.get(), static_cast<std::size_t>(count));
  }
  file.identity = copy.identity;
  const PublishResult result = PublishPacketFileAs(copy, target.c_str(), &error);
  if (result == PublishResult::Published) {
    file.published = target;
    return true;
  }
  if (result == PublishResult::NameTaken) {
    NoteWaitingFile(target.c_str());
  } else {
    NoteSystemError(target.c_str(), error);
  }
  return Fail(result == PublishResult::NameTaken ? Failure::ErrorCreating : Failure::ErrorWriting,
              target);
}
