#include <memory>

#include "dispatch/command_table.h"
#include "facilities/facilities.h"
#include "facilities/refused.h"
#include "platform/external_link.h"
#include "platform/shell_plugins.h"

namespace quorvel {

ScopeFolders user_scope_folders(const std::filesystem::path& app_dir) {
  const auto special = [](GUserDirectory which) -> std::filesystem::path {
    const char* dir = g_get_user_special_dir(which);
    return dir ? dir : "";
  };
  return scope_folders(app_dir, special(G_USER_DIRECTORY_DOCUMENTS),
                       special(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
}

void add_facility_plugins(PluginTable& table, const ScopeFolders& folders,
                          HttpTransport& network) {
  // The facilities' own table serves them: a synchronous one on the main
  // thread, the file system on the runtime's workers, HTTP on the network
  // thread.
  auto facilities = std::make_shared<CommandTable>();
  add_facility_commands(*facilities, folders, launch_default_handler, network);
  for (const std::string& name : facilities->names()) {
    table.add_deferred(name, [facilities](PluginCall call) {
      CommandCall command;
      command.name = std::move(call.name);
      command.args = std::move(call.args);
      command.responder = std::move(call.responder);
      invoke_handler(*facilities, call.shell->task_runner(), std::move(command));
    });
  }
  table.refuse(refused_facility);
}

}  // namespace quorvel
