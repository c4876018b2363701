#include "host/window/dialog_script.h"

#include "host/window/page_script.h"

namespace lrv::host {

namespace {

// In serve mode there is no native dialog: the stand-in shows each one as an
// overlay inside the page, and window.__lrvDialogs answers the page's dialog
// calls. A person or a test answers by clicking the button
// [data-lrv-dialog-answer="yes" | "no" | "ok" | "cancel"] inside
// [data-lrv-dialog="message" | "confirm" | "open" | "save"]; open and save
// first take the path (one per line for several files) in [data-lrv-dialog-input].
// Open and save then hand the pick to the host's dialog call as its answer, so
// the host knows the paths the user picked as it does from a native dialog.
constexpr std::string_view body = R"JS(
  function box(kind, title, message, input, buttons) {
    return new Promise(function (resolve) {
      var overlay = document.createElement('div');
      overlay.setAttribute('data-lrv-dialog', kind);
      overlay.setAttribute('role', 'dialog');
      overlay.style.cssText = 'position:fixed;inset:0;z-index:2147483647;display:flex;align-items:center;' +
        'justify-content:center;background:rgba(0,0,0,.35);font:14px system-ui,sans-serif';
      var panel = document.createElement('div');
      panel.style.cssText = 'background:#fff;color:#111;padding:16px 20px;border-radius:6px;min-width:320px;' +
        'max-width:640px;box-shadow:0 4px 24px rgba(0,0,0,.3)';
      if (title) {
        var heading = document.createElement('div');
        heading.textContent = title;
        heading.style.fontWeight = '600';
        panel.appendChild(heading);
      }
      var text = document.createElement('p');
      text.setAttribute('data-lrv-dialog-message', '');
      text.style.whiteSpace = 'pre-wrap';
      text.textContent = message;
      panel.appendChild(text);
      var field = null;
      if (input !== null) {
        field = document.createElement('textarea');
        field.setAttribute('data-lrv-dialog-input', '');
        field.rows = 3;
        field.style.cssText = 'width:100%;box-sizing:border-box;font:inherit';
        field.value = input;
        panel.appendChild(field);
      }
      var row = document.createElement('div');
      row.style.cssText = 'display:flex;gap:8px;justify-content:flex-end;margin-top:12px';
      buttons.forEach(function (b) {
        var button = document.createElement('button');
        button.type = 'button';
        button.textContent = b[0];
        button.setAttribute('data-lrv-dialog-answer', b[1]);
        button.addEventListener('click', function () {
          overlay.remove();
          resolve({ answer: b[1], text: field ? field.value : '' });
        });
        row.appendChild(button);
      });
      panel.appendChild(row);
      overlay.appendChild(panel);
      (document.body || document.documentElement).appendChild(overlay);
    });
  }
  function paths(text) {
    return text.split('\n').map(function (l) { return l.trim(); }).filter(function (l) { return l !== ''; });
  }
  var okCancel = [['OK', 'ok'], ['Cancel', 'cancel']];
  var standIn = postToWindow ? null : {
    message: function (args) {
      box('message', args.title, String(args.message), null, [['OK', 'ok']]);
      return Promise.resolve(null);
    },
    confirm: function (args) {
      return box('confirm', args.title, String(args.message), null, [['Yes', 'yes'], ['No', 'no']])
        .then(function (r) { return r.answer === 'yes'; });
    },
    open: function (args) {
      var o = (args && args.options) || {};
      var prompt = o.directory ? 'Folder' : o.multiple ? 'Files, one path per line' : 'File';
      return box('open', o.title, prompt, o.defaultPath || '', okCancel).then(function (r) {
        var picked = r.answer === 'ok' ? paths(r.text) : [];
        var answer = picked.length === 0 ? null : o.multiple ? picked : picked[0];
        return hostCall('plugin:dialog|open', { options: o, answer: answer });
      });
    },
    save: function (args) {
      var o = (args && args.options) || {};
      return box('save', o.title, 'Save as', o.defaultPath || '', okCancel).then(function (r) {
        var picked = r.answer === 'ok' ? paths(r.text) : [];
        return hostCall('plugin:dialog|save', { options: o, answer: picked.length === 0 ? null : picked[0] });
      });
    },
  };
  if (standIn) Object.defineProperty(window, '__lrvDialogs', { value: Object.freeze(standIn) });
  function ask(op, args) {
    return standIn ? standIn[op](args) : hostCall('plugin:dialog|' + op, args);
  }
  function text(value) {
    return value === undefined ? '' : String(value);
  }
  // alert shows its box and returns at once; confirm answers a promise of the
  // user's answer (false also when the box could not be shown).
  window.alert = function (message) {
    ask('message', { message: text(message) }).catch(function (error) {
      console.error('alert failed: ' + error);
    });
  };
  window.confirm = function (message) {
    return ask('confirm', { message: text(message) }).then(
      function (answer) { return answer === true; },
      function (error) {
        console.error('confirm failed: ' + error);
        return false;
      });
  };
)JS";

}  // namespace

std::string dialog_init_script() { return page_script(body); }

}  // namespace lrv::host
