// The page's file system, within an FsScope: "plugin:fs|…" commands, run on
// the runtime's workers. Bytes travel as Base64 text; the bridge script turns
// them into Uint8Array and text (docs/page-bridge.md).
//
//   read_file   {path}                  -> Base64 of the whole file
//   write_file  {path, data: Base64}    -> null; the file is replaced whole
//   exists      {path}                  -> true or false
//   read_dir    {path}                  -> [{name, isDirectory, isFile, isSymlink}]
//   mkdir       {path, options?: {recursive?}}  -> null
//   remove      {path, options?: {recursive?}}  -> null
//   rename      {oldPath, newPath}      -> null
//
// Every path is walked first (fs_scope.h); a refused one answers its reason
// and touches nothing. The call then acts on the descriptors the walk ended
// in, with the *at calls and no link followed, never on the path by name.
// Failures answer "cannot {verb} {path}: {why}".
// read_file reads regular files only, of at most kMaxFsReadBytes; read_dir
// leaves out names that are not UTF-8 text (the page takes text only) and
// says so on the error stream.
#ifndef QUORVEL_FACILITIES_FS_COMMANDS_H_
#define QUORVEL_FACILITIES_FS_COMMANDS_H_

#include <cstddef>
#include <memory>

#include "dispatch/command_table.h"
#include "facilities/fs_scope.h"

namespace quorvel {

// The largest file read_file reads.
inline constexpr size_t kMaxFsReadBytes = size_t{64} << 20;

void add_fs_commands(CommandTable& table, std::shared_ptr<const FsScope> scope);

}  // namespace quorvel

#endif  // QUORVEL_FACILITIES_FS_COMMANDS_H_
