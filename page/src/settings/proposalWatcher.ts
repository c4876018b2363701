// Looks into the working folder every 2.5 s for the two proposal files. A file that cannot be read,
// is larger than a proposal may be, or is not (yet) valid JSON stays, shows nothing and is read again
// on the next pass, however long its writer pauses. One of another kind is deleted; a proposal, or
// the check's error for one that fails it, is handed on and deleted once it waits for the user's
// review.
import { exists, remove } from '../host/fs'
import { join } from '../host/path'
import { createPoll } from '../kit/poll'
import { BACKTEST_PROPOSAL_FILE, PORTFOLIO_PROPOSAL_FILE, agentFolderPath, parsedJson, readProposalText } from './agentFolder'
import { backtestProposalOf, portfolioProposalOf } from './proposalCheck'
import type { ProposalEvent, ProposalType } from './proposalRecords'

const WATCH_INTERVAL_MS = 2500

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

// Deleted only while it still holds what was read: a proposal written meanwhile stays for the next pass.
async function removeIfUnchanged(path: string, text: string): Promise<void> {
  const now = await readProposalText(path).catch(() => null)
  if (now === text) await removeQuietly(path)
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
  if (!(await exists(path))) return
  const text = await readProposalText(path).catch(() => null)
  if (text === null) return
  const parsed = parsedJson(text)
  if (!parsed.ok) return
  const event = proposalEvent(type, parsed.value)
  if (!event) return removeQuietly(path)
  if (!current()) return
  const pending = await handler(event).catch(() => false)
  if (pending) await removeIfUnchanged(path, text)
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
}
