// Looks into the working folder every 2.5 s for the two proposal files. A file that is not (yet)
// readable JSON, or larger than a proposal may be (seen by its size and time alone), stays for the
// next passes; once it has stayed unchanged for two more, its error is handed on. One of another kind is deleted; a proposal, or
// the check's error for one that fails it, is handed on and deleted once it waits for the user's
// review.
import { exists, remove } from '../host/fs'
import { join } from '../host/path'
import { createPoll } from '../kit/poll'
import {
  BACKTEST_PROPOSAL_FILE,
  PORTFOLIO_PROPOSAL_FILE,
  agentFolderPath,
  oversizeMark,
  parsedJson,
  readProposalText,
} from './agentFolder'
import { NOT_A_PROPOSAL, NOT_JSON, backtestProposalOf, portfolioProposalOf } from './proposalCheck'
import type { ProposalEvent, ProposalType } from './proposalRecords'

const WATCH_INTERVAL_MS = 2500
// passes an unreadable file stays unchanged before its error is shown (a writer may be slow)
const UNREADABLE_PASSES = 2

// What each unreadable file held when last seen (its text or its read error), and for how many
// passes in a row since then.
const unreadable = new Map<string, { seen: string; passes: number }>()

function stayedUnreadable(path: string, seen: string): boolean {
  const last = unreadable.get(path)
  const passes = last?.seen === seen ? last.passes + 1 : 0
  unreadable.set(path, { seen, passes })
  return passes >= UNREADABLE_PASSES
}

// Answers whether the proposal now waits for review.
export type ProposalHandler = (event: ProposalEvent) => Promise<boolean>

function proposalEvent(type: ProposalType, value: unknown): ProposalEvent | null {
  if (type === 'portfolio') {
    const checked = portfolioProposalOf(value)
    if (checked.ok) return { type, data: checked.proposal }
    return checked.fault === 'kind' ? null : { type, error: checked.error }
  }
  const checked = backtestProposalOf(value)
  if (checked.ok) return { type, data: checked.proposal }
  return checked.fault === 'kind' ? null : { type, error: checked.error }
}

async function removeQuietly(path: string): Promise<void> {
  await remove(path).catch(() => undefined)
}

async function holds(path: string, text: string): Promise<boolean> {
  return (await readProposalText(path).catch(() => null)) === text
}

// Deleted only while it still holds what was read: a proposal written meanwhile stays for the next pass.
async function removeIfUnchanged(path: string, text: string): Promise<void> {
  if (await holds(path, text)) await removeQuietly(path)
}

function oversizeSeen(path: string): Promise<string> {
  return oversizeMark(path).catch((error: unknown) => `read: ${String(error)}`)
}

// One file of one pass; `current` turns false once the watcher has stopped, and then nothing is handed on.
export async function readProposalFile(
  folder: string,
  fileName: string,
  type: ProposalType,
  handler: ProposalHandler,
  current: () => boolean = () => true,
): Promise<void> {
  const path = await join(folder, fileName)
  if (!(await exists(path))) {
    unreadable.delete(path)
    return
  }
  let text: string | null
  try {
    text = await readProposalText(path)
  } catch (error) {
    if (stayedUnreadable(path, `read: ${String(error)}`)) await showUnreadable(path, type, handler, current, NOT_JSON, async () => true)
    return
  }
  if (text === null) {
    const seen = await oversizeSeen(path)
    if (stayedUnreadable(path, `large: ${seen}`)) {
      await showUnreadable(path, type, handler, current, NOT_A_PROPOSAL, async () => (await oversizeSeen(path)) === seen)
    }
    return
  }
  const parsed = parsedJson(text)
  if (!parsed.ok) {
    if (stayedUnreadable(path, text)) await showUnreadable(path, type, handler, current, NOT_JSON, () => holds(path, text))
    return
  }
  unreadable.delete(path)
  const event = proposalEvent(type, parsed.value)
  if (!event) return removeQuietly(path)
  if (!current()) return
  const pending = await handler(event).catch(() => false)
  if (pending) await removeIfUnchanged(path, text)
}

// A file that stayed unreadable is shown with its error and, once shown, goes as a faulty proposal
// does, unless it changed meanwhile.
async function showUnreadable(
  path: string,
  type: ProposalType,
  handler: ProposalHandler,
  current: () => boolean,
  error: string,
  unchanged: () => Promise<boolean>,
): Promise<void> {
  if (!current()) return
  const pending = await handler({ type, error }).catch(() => false)
  if (!pending) return
  unreadable.delete(path)
  if (await unchanged()) await removeQuietly(path)
}

let handler: ProposalHandler | null = null

const poll = createPoll(async (current) => {
  const folder = await agentFolderPath()
  if (!(await exists(folder))) return
  for (const [file, type] of [
    [PORTFOLIO_PROPOSAL_FILE, 'portfolio'],
    [BACKTEST_PROPOSAL_FILE, 'backtest'],
  ] as const) {
    const h = handler
    if (!current() || !h) return
    await readProposalFile(folder, file, type, h, current)
  }
}, WATCH_INTERVAL_MS)

// One pass at once, then one every 2.5 s after the last has ended; a second start changes nothing.
export function startProposalWatcher(onProposal: ProposalHandler): void {
  if (poll.running()) return
  handler = onProposal
  poll.start()
}

export function stopProposalWatcher(): void {
  poll.stop()
  handler = null
  unreadable.clear()
}
