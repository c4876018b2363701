// The assistant's working folder in Documents: set up with its guide and opened for the user, and
// the bounded read of the proposal files that the assistant's tool leaves in it.
import { mkdir, readTextFileUpTo, writeTextFile } from '../host/fs'
import { openPath } from '../host/opener'
import { documentDir, join } from '../host/path'
import { agentInstructions } from './agentGuide'

const AGENT_FOLDER_NAME = 'Lorvane Studio - Claude Code'
export const PORTFOLIO_PROPOSAL_FILE = 'proposed_portfolio.json'
export const BACKTEST_PROPOSAL_FILE = 'proposed_backtest.json'

// A proposal file larger than this is not read further and counts as no proposal.
const MAX_PROPOSAL_BYTES = 1024 * 1024

export async function agentFolderPath(): Promise<string> {
  return join(await documentDir(), AGENT_FOLDER_NAME)
}

// Creates the folder (a failure there shows up as the write's), writes the guide, opens the folder
// in the file manager and answers its path.
export async function setUpAgentFolder(): Promise<string> {
  const folder = await agentFolderPath()
  await mkdir(folder, { recursive: true }).catch(() => undefined)
  await writeTextFile(await join(folder, 'CLAUDE.md'), agentInstructions)
  await openPath(folder)
  return folder
}

// The file's text without a leading byte-order mark, or null when it is larger than a proposal may
// be; fails when it cannot be read.
export async function readProposalText(path: string): Promise<string | null> {
  const text = await readTextFileUpTo(path, MAX_PROPOSAL_BYTES)
  return text?.startsWith('\uFEFF') ? text.slice(1) : text
}

export function parsedJson(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) as unknown }
  } catch {
    return { ok: false }
  }
}
