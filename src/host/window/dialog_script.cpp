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
// The buttons read the page's own words for the answers when it passes them
// (okLabel, cancelLabel), English ones otherwise; a question starts on "no",
// so Enter never does what cannot be undone.
constexpr std::string_view body = R"JS(
  // The boxes shown, the last one on top. Their keys are taken before the page's own: Escape gives
  // the box's last answer (cancel, no or OK), Tab and Shift+Tab go round its controls, and the
  // focus never stays on the page behind it. Colours come from the page's theme variables.
  var shown = [];
  function controls(entry) {
    return Array.prototype.filter.call(entry.panel.querySelectorAll('textarea, button'), function (el) {
      return !el.disabled;
    });
  }
  function focusFirst(entry) {
    if (entry.start && !entry.start.disabled) {
      entry.start.focus();
      return;
    }
    var list = controls(entry);
    if (list.length) list[0].focus();
  }
  window.addEventListener('keydown', function (e) {
    var top = shown[shown.length - 1];
    if (!top || (e.key !== 'Escape' && e.key !== 'Tab')) return;
    e.preventDefault();
    e.stopPropagation();
    if (e.key === 'Escape') {
      top.finish(top.dismissal);
      return;
    }
    var list = controls(top);
    if (!list.length) return;
    var at = list.indexOf(document.activeElement);
    var next = at < 0 ? (e.shiftKey ? list.length - 1 : 0) : (at + (e.shiftKey ? list.length - 1 : 1)) % list.length;
    list[next].focus();
  }, true);
  document.addEventListener('focusin', function (e) {
    var top = shown[shown.length - 1];
    if (top && !top.overlay.contains(e.target)) focusFirst(top);
  }, true);
  var buttonStyle = 'padding:6px 14px;border:1px solid var(--border-str,#11181c24);border-radius:var(--radius,6px);' +
    'background:var(--surface-2,#f5f4f1);color:inherit;font:inherit;cursor:pointer';
  // `buttons` are [text, answer] pairs; the focus starts on the one whose answer is `start`, or on
  // the first control.
  function box(kind, title, message, input, buttons, start) {
    return new Promise(function (resolve) {
      var opener = document.activeElement;
      var overlay = document.createElement('div');
      overlay.setAttribute('data-lrv-dialog', kind);
      overlay.style.cssText = 'position:fixed;inset:0;z-index:2147483647;display:flex;align-items:center;' +
        'justify-content:center;background:#0000004d;font:14px var(--font,system-ui,sans-serif)';
      var panel = document.createElement('div');
      panel.setAttribute('role', 'dialog');
      panel.setAttribute('aria-modal', 'true');
      panel.style.cssText = 'background:var(--surface,#fff);color:var(--text,#0e1116);' +
        'border:1px solid var(--border-str,#11181c24);padding:16px 20px;border-radius:10px;min-width:320px;' +
        'max-width:640px;max-height:calc(100vh - 48px);overflow-y:auto;box-sizing:border-box;' +
        'box-shadow:var(--shadow-modal,0 4px 24px rgba(0,0,0,.3))';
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
        field.style.cssText = 'width:100%;box-sizing:border-box;font:inherit;padding:6px 8px;color:inherit;' +
          'background:var(--surface-2,#fff);border:1px solid var(--border-str,#11181c24);border-radius:var(--radius,6px)';
        field.value = input;
        panel.appendChild(field);
      }
      var entry = { overlay: overlay, panel: panel, dismissal: buttons[buttons.length - 1][1] };
      entry.finish = function (answer) {
        overlay.remove();
        shown.splice(shown.indexOf(entry), 1);
        var now = document.activeElement;
        var dropped = !now || now === document.body;
        if (shown.length) focusFirst(shown[shown.length - 1]);
        else if (dropped && opener && opener.isConnected && opener.focus) opener.focus();
        resolve({ answer: answer, text: field ? field.value : '' });
      };
      var row = document.createElement('div');
      row.style.cssText = 'display:flex;gap:8px;justify-content:flex-end;margin-top:12px';
      buttons.forEach(function (b) {
        var button = document.createElement('button');
        button.type = 'button';
        button.textContent = b[0];
        button.setAttribute('data-lrv-dialog-answer', b[1]);
        button.style.cssText = buttonStyle;
        if (b[1] === start) entry.start = button;
        button.addEventListener('click', function () {
          entry.finish(b[1]);
        });
        row.appendChild(button);
      });
      panel.appendChild(row);
      overlay.appendChild(panel);
      (document.body || document.documentElement).appendChild(overlay);
      shown.push(entry);
      focusFirst(entry);
    });
  }
  function paths(text) {
    return text.split('\n').map(function (l) { return l.trim(); }).filter(function (l) { return l !== ''; });
  }
  function word(value, fallback) {
    return typeof value === 'string' && value !== '' ? value : fallback;
  }
  function okCancel(o) {
    return [[word(o.okLabel, 'OK'), 'ok'], [word(o.cancelLabel, 'Cancel'), 'cancel']];
  }
  var standIn = postToWindow ? null : {
    message: function (args) {
      box('message', args.title, String(args.message), null, [[word(args.okLabel, 'OK'), 'ok']]);
      return Promise.resolve(null);
    },
    confirm: function (args) {
      var answers = [[word(args.okLabel, 'Yes'), 'yes'], [word(args.cancelLabel, 'No'), 'no']];
      return box('confirm', args.title, String(args.message), null, answers, 'no')
        .then(function (r) { return r.answer === 'yes'; });
    },
    open: function (args) {
      var o = (args && args.options) || {};
      var prompt = o.directory ? 'Folder' : o.multiple ? 'Files, one path per line' : 'File';
      return box('open', o.title, prompt, o.defaultPath || '', okCancel(args || {})).then(function (r) {
        var picked = r.answer === 'ok' ? paths(r.text) : [];
        var answer = picked.length === 0 ? null : o.multiple ? picked : picked[0];
        return hostCall('plugin:dialog|open', { options: o, answer: answer });
      });
    },
    save: function (args) {
      var o = (args && args.options) || {};
      return box('save', o.title, 'Save as', o.defaultPath || '', okCancel(args || {})).then(function (r) {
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

// The body uses postToWindow and hostCall without declaring them, so it goes through page_script
// and is not returned bare. In the body, the last button of a box is its Escape answer, so cancel
// or no must stay last. Tab wraps by remainder: with three controls, Tab from index 2 goes to (2 +
// 1) % 3 = 0, and Shift+Tab from 0 to (0 + 2) % 3 = 2. Typed paths are trimmed and blank lines
// dropped; none left counts as cancelled. The new confirm returns a promise, which page code must
// await, since the promise itself counts as true.
std::string dialog_init_script() { return page_script(body); }

}  // namespace lrv::host
