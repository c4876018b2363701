import { translate } from '../i18n/localeSetup'
import { invoke } from './invoke'

// The host's file and message dialogs. In the window they are native; in
// serve mode the host's init script shows them inside the page
// (window.__lrvDialogs) and these calls go there instead.

export interface FileFilter {
  name: string
  extensions: string[]
}

export interface OpenOptions {
  multiple?: boolean
  directory?: boolean
  filters?: FileFilter[]
  defaultPath?: string
  title?: string
}

export interface SaveOptions {
  defaultPath?: string
  filters?: FileFilter[]
  title?: string
}

export type MessageKind = 'info' | 'warning' | 'error'

export interface MessageOptions {
  title?: string
  kind?: MessageKind
  // the words of the buttons, in the page's language: the native dialog and the serve-mode stand-in
  // show them
  okLabel?: string
  cancelLabel?: string
}

// The words of a file dialog's buttons, in the page's language: the native dialog and the serve-mode
// stand-in show them.
interface AnswerWords {
  okLabel?: string
  cancelLabel?: string
}

interface DialogStandIn {
  open(args: { options: OpenOptions } & AnswerWords): Promise<string | string[] | null>
  save(args: { options: SaveOptions } & AnswerWords): Promise<string | null>
  message(args: { message: string } & MessageOptions): Promise<null>
  confirm(args: { message: string } & MessageOptions): Promise<boolean>
}

function standIn(): DialogStandIn | undefined {
  return (globalThis as { __lrvDialogs?: DialogStandIn }).__lrvDialogs
}

// null when the user cancelled; an array only with `multiple`.
export function open(options: OpenOptions = {}): Promise<string | string[] | null> {
  const s = standIn()
  const args = { options, okLabel: translate('settings.dukaChoose'), cancelLabel: translate('bts.cancel') }
  return s ? s.open(args) : invoke<string | string[] | null>('plugin:dialog|open', args)
}

export function save(options: SaveOptions = {}): Promise<string | null> {
  const s = standIn()
  const args = { options, okLabel: translate('bts.save'), cancelLabel: translate('bts.cancel') }
  return s ? s.save(args) : invoke<string | null>('plugin:dialog|save', args)
}

// Shows the message; answers once it is shown, not when it is closed.
export function message(text: string, options: MessageOptions = {}): Promise<null> {
  const s = standIn()
  const args = { message: text, okLabel: translate('modal.close'), ...options }
  return s ? s.message(args) : invoke<null>('plugin:dialog|message', args)
}

// The user's yes (true) or no (false).
export function confirm(text: string, options: MessageOptions = {}): Promise<boolean> {
  const s = standIn()
  const args = { message: text, ...options }
  return s ? s.confirm(args) : invoke<boolean>('plugin:dialog|confirm', args)
}
