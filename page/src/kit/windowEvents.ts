// Window events through which views tell each other about changes; they carry no data.
export type ChangeEvent = 'lrv-reports-changed' | 'lrv-portfolios-changed' | 'lrv-listmode-changed'

export function announce(name: ChangeEvent): void {
  window.dispatchEvent(new Event(name))
}
