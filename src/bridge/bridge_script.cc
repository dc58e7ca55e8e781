/*
 * Builds the JavaScript that the host runs in the page: one bridge script filled in from a fixed
 * template, plus small scripts that dispatch an event or log an error. Once its placeholders are
 * filled, the template installs a frozen window.quorvel object whose helpers all go through one
 * invoke function. invoke posts a JSON message, carrying the key and two fresh callback ids, to
 * the webkit message handler, and the call settles through one of those ids in the callbacks
 * registry global. Events flow the other way: event_script calls dispatch on the events global,
 * which runs the listeners that quorvel.event.listen stored by name.
 */
#include "bridge/bridge_script.h"

#include "bridge/page_globals.h"
#include "bridge/script_text.h"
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

  // Bytes cross the bridge as Base64 text.
  function toBase64(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function fromBase64(text) {
    var raw = atob(text);
    var bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  // Uint8Array, any other typed array or DataView, ArrayBuffer or an array of
  // byte values, as Base64.
  function encoded(data) {
    try {
      var bytes = data instanceof Uint8Array ? data
          : ArrayBuffer.isView(data) ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
          : data instanceof ArrayBuffer ? new Uint8Array(data)
          : Array.isArray(data) ? Uint8Array.from(data)
          : null;
      if (!bytes) return Promise.reject('data must be bytes (Uint8Array, ArrayBuffer or an array)');
      return Promise.resolve(toBase64(bytes));
    } catch (e) {
      return Promise.reject(String(e));
    }
  }

  function box(message, options) {
    var o = options || {};
    return {message: message, title: o.title, kind: o.kind};
  }

  function folder(name) {
    return invoke('plugin:path|resolve_directory', {directory: name});
  }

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
      },
      save: function (options) {
        return invoke('plugin:dialog|save', {options: options === undefined ? {} : options});
      },
      message: function (message, options) {
        return invoke('plugin:dialog|message', box(message, options)).then(function () {});
      },
      ask: function (message, options) {
        return invoke('plugin:dialog|ask', box(message, options));
      },
      confirm: function (message, options) {
        return invoke('plugin:dialog|confirm', box(message, options));
      }
    }),
    fs: Object.freeze({
      readFile: function (path) {
        return invoke('plugin:fs|read_file', {path: path}).then(fromBase64);
      },
      readTextFile: function (path) {
        return invoke('plugin:fs|read_file', {path: path}).then(function (data) {
          try {
            return new TextDecoder('utf-8', {fatal: true}).decode(fromBase64(data));
          } catch (e) {
            throw 'cannot read ' + path + ': the file is not UTF-8 text';
          }
        });
      },
      writeFile: function (path, data) {
        return encoded(data).then(function (text) {
          return invoke('plugin:fs|write_file', {path: path, data: text});
        }).then(function () {});
      },
      writeTextFile: function (path, text) {
        return invoke('plugin:fs|write_file',
            {path: path, data: toBase64(new TextEncoder().encode(String(text)))})
            .then(function () {});
      },
      exists: function (path) {
        return invoke('plugin:fs|exists', {path: path});
      },
      readDir: function (path) {
        return invoke('plugin:fs|read_dir', {path: path});
      },
      mkdir: function (path, options) {
        return invoke('plugin:fs|mkdir', {path: path, options: options || {}}).then(function () {});
      },
      remove: function (path, options) {
        return invoke('plugin:fs|remove', {path: path, options: options || {}}).then(function () {});
      },
      rename: function (oldPath, newPath) {
        return invoke('plugin:fs|rename', {oldPath: oldPath, newPath: newPath})
            .then(function () {});
      }
    }),
    http: Object.freeze({
      fetch: function (url, options) {
        var o = options || {};
        var body = o.body === undefined || o.body === null ? Promise.resolve(null)
            : typeof o.body === 'string' ? Promise.resolve(toBase64(new TextEncoder().encode(o.body)))
            : encoded(o.body);
        return body.then(function (data) {
          return invoke('plugin:http|fetch', {url: url, method: o.method, headers: o.headers,
                                              body: data, timeout: o.timeout});
        }).then(function (answer) {
          var bytes = fromBase64(answer.body);
          answer.body = o.responseType === 'binary' ? bytes : new TextDecoder().decode(bytes);
          return answer;
        });
      }
    }),
    path: Object.freeze({
      appDataDir: function () { return folder('app'); },
      documentDir: function () { return folder('document'); },
      downloadDir: function () { return folder('download'); },
      join: function () {
        return invoke('plugin:path|join', {paths: Array.prototype.slice.call(arguments)});
      },
      dirname: function (path) { return invoke('plugin:path|dirname', {path: path}); },
      basename: function (path, ext) {
        return invoke('plugin:path|basename', {path: path, ext: ext === undefined ? null : ext});
      },
      extname: function (path) { return invoke('plugin:path|extname', {path: path}); },
      normalize: function (path) { return invoke('plugin:path|normalize', {path: path}); }
    }),
    shell: Object.freeze({
      open: function (path) {
        return invoke('plugin:shell|open', {path: path}).then(function () {});
      },
      execute: function (program, args) {
        return invoke('plugin:shell|execute', {program: program, args: args || []});
      }
    }),
    notification: Object.freeze({
      send: function (options) {
        return invoke('plugin:notification|notify', {options: options || {}});
      }
    }),
    window: Object.freeze({
      create: function (label, options) {
        return invoke('plugin:window|create', {label: label, options: options || {}});
      },
      setTitle: function (title) {
        return invoke('plugin:window|set_title', {value: title});
      }
    }),
    process: Object.freeze({
      relaunch: function () {
        return invoke('plugin:process|relaunch', {}).then(function () {});
      },
      exit: function (code) {
        return invoke('plugin:process|exit', {code: code === undefined ? 0 : code});
      }
    })
  };
  Object.defineProperty(window, 'quorvel', {value: Object.freeze(api), enumerable: true});
})();
)js";

// Replaces every occurrence of `from`, left to right. Each search resumes just after the inserted
// text, so a replacement that itself contains `from` is not expanded again. Example: "a@X@b@X@"
// with from "@X@" and to "1" becomes "a1b1" after two finds.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

// The three global names come from page_globals.h. event_script below reads the same
// kEventDispatcher, so the two scripts always agree on where dispatch lives.
std::string bridge_script(const InvokeKey& key) {
  // In the template, each callback id is a random 32-bit integer not already in the registry. The
  // success id is reserved with null before the failure id is drawn, so the two always differ.
  // Settling either one deletes both, so a call settles once. The posted message copies the
  // caller's args and then sets cmd, callback, error and __invokeKey, so any args members with
  // those names are overwritten.
  std::string script(kTemplate);
  // Being hexadecimal, the key holds no '@', so it cannot form a placeholder for the replacements
  // that follow.
  replace_all(script, "@KEY@", key.text());  // hexadecimal: nothing to escape
  replace_all(script, "@HANDLER@", kMessageHandlerName);
  // The registry is defined with defineProperty's defaults, so the page can neither replace nor
  // delete it. It has no prototype, and it holds entries only while a call is pending.
  replace_all(script, "@CALLBACKS@", kCallbackRegistry);
  // In the template, dispatch copies a name's listeners into an array before calling them, so a
  // handler that unlistens during a dispatch does not change that round. An exception from one
  // handler is logged, and the rest still run. listen keys each handler by a counter id, and the
  // function it resolves with deletes just that entry.
  replace_all(script, "@EVENTS@", kEventDispatcher);
  // In the returned script, bytes cross as Base64. toBase64 hands String.fromCharCode.apply at
  // most 0x8000 bytes at a time. encoded() views typed arrays, DataView and ArrayBuffer in place
  // and converts plain arrays. readTextFile rejects bytes that are not UTF-8, while fetch decodes
  // a text answer without failing unless responseType is 'binary'.
  return script;
}

std::string event_script(std::string_view name, std::string_view payload_json) {
  std::string s = "(function(){var e=window.";
  s += kEventDispatcher;
  s += ";if(e){e.dispatch(";
  // A JSON string literal is also a valid JavaScript string expression. With these dump arguments
  // (compact, ensure_ascii off, replace handler), bytes that are not UTF-8 become U+FFFD instead
  // of making dump throw.
  s += Json(std::string(name)).dump(-1, ' ', false, Json::error_handler_t::replace);
  s += ",";
  s += answer_value_expression(payload_json);
  s += ");}})();";
  return s;
}

// Quotes `message` the same way event_script quotes the name, so quotes, backslashes, newlines or
// invalid bytes all end up inside one string argument to console.error.
std::string console_error_script(std::string_view message) {
  return "console.error(" +
         Json(std::string(message)).dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

}  // namespace quorvel
