// The managed application state, created once at start-up and shared by
// every command. Its one field is the lock around the local store.
#ifndef QUORVEL_STATE_APP_STATE_H_
#define QUORVEL_STATE_APP_STATE_H_

#include <string>

#include "database/database.h"
#include "state/poison_mutex.h"
#include "util/result.h"

namespace quorvel {

struct AppState {
  explicit AppState(Database database) : db(std::move(database)) {}

  PoisonMutex<Database> db;
};

using DbGuard = PoisonMutex<Database>::Guard;

// Locks `db` for a command body. A poisoned lock gives the body's answer:
// "Erreur lock DB: " followed by the lock's text.
inline Result<DbGuard, std::string> lock_db(AppState& state) {
  auto guard = state.db.lock();
  if (!guard) return Err("Erreur lock DB: " + guard.error());
  return std::move(guard).value();
}

}  // namespace quorvel

#endif  // QUORVEL_STATE_APP_STATE_H_
