// The commands of the assistant's tool that the Claude Code tab lists, each with the catalog key of
// its description ("cc." and the key).
export interface AgentCommand {
  text: string
  key: 'cmd_list' | 'cmd_show' | 'cmd_portfolio' | 'cmd_optimize' | 'cmd_save'
}

export const agentCommands: readonly AgentCommand[] = [
  { text: 'lrv-studio list', key: 'cmd_list' },
  { text: 'lrv-studio show <id>', key: 'cmd_show' },
  { text: 'lrv-studio portfolio <id1,id2,...>', key: 'cmd_portfolio' },
  { text: 'lrv-studio optimize all --objective maxRetDd', key: 'cmd_optimize' },
  { text: 'lrv-studio save-portfolio --name "Mix" --items "1:1,2:0.5"', key: 'cmd_save' },
]

export const OBJECTIVES = 'maxProfit · minBalDd · maxPf · maxRetDd · minCorr'

// How long a copy button shows its check mark.
export const COPIED_MS = 1500
