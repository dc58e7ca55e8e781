#include "bridge/bridge_script.h"

#include "bridge/answer_script.h"
#include "util/json.h"

namespace quorvel {
namespace {

// @KEY@, @HANDLER@, @CALLBACKS@ and @EVENTS@ are replaced before injection.
constexpr std::string_view kTemplate = R"js((function () {
  'use strict';
  if (window.quorvel) return;
  var handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers['@HANDLER@'];
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var key = '@KEY@';
  var callbacks = Object.create(null);
  Object.defineProperty(window, '@CALLBACKS@', {value: callbacks});

  function freshId() {
    var id = new Uint32Array(1);
    do {
      crypto.getRandomValues(id);
    } while (id[0] in callbacks);
    return id[0];
  }

  // Posts one call; settles with the host's answer.
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var ok = freshId();
      callbacks[ok] = null;  // reserve, so that the failure id differs
      var fail = freshId();
      function done() {
        delete callbacks[ok];
        delete callbacks[fail];
      }
      callbacks[ok] = function (value) { done(); resolve(value); };
      callbacks[fail] = function (value) { done(); reject(value); };
      var message = Object.assign({}, args,
          {cmd: String(cmd), callback: ok, error: fail, __invokeKey: key});
      try {
        post(JSON.stringify(message));
      } catch (e) {
        done();
        reject(String(e));
      }
    });
  }

  var listeners = new Map();
  var nextListener = 1;
  Object.defineProperty(window, '@EVENTS@', {value: Object.freeze({
    dispatch: function (name, payload) {
      var set = listeners.get(name);
      if (!set) return;
      Array.from(set.values()).forEach(function (h) {
        try {
          h({event: name, payload: payload});
        } catch (e) {
          console.error(e);
        }
      });
    }
  })});

  var api = {
    invoke: function (command, args) {
      return invoke(command, args === undefined ? {} : args);
    },
    event: Object.freeze({
      listen: function (name, handler) {
        if (typeof handler !== 'function') {
          return Promise.reject('event handler must be a function');
        }
        var id = nextListener++;
        var set = listeners.get(name);
        if (!set) listeners.set(name, set = new Map());
        set.set(id, handler);
        return Promise.resolve(function () { set.delete(id); });
      },
      emit: function (name, payload) {
        return invoke('plugin:event|emit',
            {event: name, payload: payload === undefined ? null : payload}).then(function () {});
      }
    }),
    dialog: Object.freeze({
      open: function (options) {
        return invoke('plugin:dialog|open', {options: options === undefined ? {} : options});
      }
    }),
    process: Object.freeze({
      relaunch: function () {
        return invoke('plugin:process|relaunch', {}).then(function () {});
      }
    })
  };
  Object.defineProperty(window, 'quorvel', {value: Object.freeze(api), enumerable: true});
})();
)js";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string bridge_script(const InvokeKey& key) {
  std::string script(kTemplate);
  replace_all(script, "@KEY@", key.text());  // hexadecimal: nothing to escape
  replace_all(script, "@HANDLER@", kMessageHandlerName);
  replace_all(script, "@CALLBACKS@", kCallbackRegistry);
  replace_all(script, "@EVENTS@", kEventDispatcher);
  return script;
}

std::string event_script(std::string_view name, std::string_view payload_json) {
  std::string s = "(function(){var e=window.";
  s += kEventDispatcher;
  s += ";if(e){e.dispatch(";
  s += Json(std::string(name)).dump(-1, ' ', false, Json::error_handler_t::replace);
  s += ",";
  s += answer_value_expression(payload_json);
  s += ");}})();";
  return s;
}

std::string console_error_script(std::string_view message) {
  return "console.error(" +
         Json(std::string(message)).dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

std::string ascii_script(std::string script) {
  const auto is_ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  size_t i = 0;
  while (i < script.size() && is_ascii(script[i])) ++i;
  if (i == script.size()) return script;

  static constexpr char kHex[] = "0123456789abcdef";
  const auto escape = [&](std::string& out, uint32_t unit) {
    const char e[] = {'\\',
                      'u',
                      kHex[unit >> 12],
                      kHex[(unit >> 8) & 0xf],
                      kHex[(unit >> 4) & 0xf],
                      kHex[unit & 0xf]};
    out.append(e, sizeof(e));
  };
  std::string out;
  out.reserve(script.size() + script.size() / 4);
  out.append(script, 0, i);
  const auto* s = reinterpret_cast<const unsigned char*>(script.data());
  const size_t n = script.size();
  while (i < n) {
    const size_t run = i;
    while (i < n && s[i] < 0x80) ++i;
    out.append(script, run, i - run);
    if (i == n) break;
    // One UTF-8 sequence; anything malformed counts as one byte.
    const unsigned char lead = s[i];
    const int length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    uint32_t cp = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0f : lead & 0x1f;
    bool valid = length > 1 && i + length <= n;
    for (int k = 1; valid && k < length; ++k) {
      if ((s[i + k] & 0xc0) != 0x80) valid = false;
      cp = (cp << 6) | (s[i + k] & 0x3f);
    }
    if (!valid || cp > 0x10ffff) {
      escape(out, 0xfffd);
      i += 1;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      escape(out, 0xd800 + (cp >> 10));
      escape(out, 0xdc00 + (cp & 0x3ff));
    } else {
      escape(out, cp);
    }
    i += length;
  }
  return out;
}

}  // namespace quorvel
