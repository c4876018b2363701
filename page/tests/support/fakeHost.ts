// A scripted host for the tester tests: each command answers through its handler (a value, a
// promise the test holds open, or a thrown text), and every call is recorded with its arguments.
// Use with vi.mock('../../src/host/invoke', async () => ({ invoke: (await import('./fakeHost')).hostInvoke })).

export type Handler = (args: Record<string, unknown>) => unknown

export interface HostCall {
  name: string
  args: Record<string, unknown>
}

export const host = {
  calls: [] as HostCall[],
  handlers: {} as Record<string, Handler>,
}

export function resetHost(handlers: Record<string, Handler> = {}): void {
  host.calls = []
  host.handlers = { ...handlers }
}

export async function hostInvoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  host.calls.push({ name, args })
  const handler = host.handlers[name]
  if (!handler) throw `Command ${name} not found`
  return (await handler(args)) as T
}

export function callsOf(name: string): Record<string, unknown>[] {
  return host.calls.filter((c) => c.name === name).map((c) => c.args)
}

export function callNames(): string[] {
  return host.calls.map((c) => c.name)
}

// A "read_report_file" handler that hands out parts as the core does (by character here): each read
// from the start takes the next of `texts`, the last one standing after.
export function reportFileHandler(...texts: string[]): Handler {
  let text = ''
  let reads = 0
  return (args) => {
    const offset = Number(args.offset)
    if (offset === 0) text = texts[Math.min(reads++, texts.length - 1)]
    const next = Math.min(text.length, offset + Number(args.length))
    return { text: text.slice(offset, next), next, size: text.length }
  }
}
