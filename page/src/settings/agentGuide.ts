// The guide "CLAUDE.md" that the working folder holds for the assistant: fixed English Markdown
// with LF line ends, written whole each time the folder is set up.
export const agentInstructions = `# Lorvane Studio — Claude Code integration

You help a trader analyse MetaTrader backtests and build portfolios from them with the command-line tool \`lrv-studio\`. It reads the user's local Lorvane Studio database directly, so it always sees the backtests that are loaded in the program right now.

## Commands (all output JSON)

- \`lrv-studio list\` — every loaded backtest with its id, name, symbol, period and headline figures (net profit, profit factor, maximal drawdown in %, return/drawdown). Start here.
- \`lrv-studio show <id>\` — the full figures of one backtest (profit factor, expectancy, drawdown, recovery factor, Z-score, streaks, CAGR, win rates of longs and shorts) and the symbols and trade-comment groups it contains.
- \`lrv-studio breakdown <id> [--by comment|symbol]\` — splits one backtest into its inner strategies, by trade comment (the default) or by symbol, with standalone figures for each part: net profit, share of the profit in %, profit factor, drawdown, return/drawdown, win rate. Parts with a negative profit, a profit factor below 1 or a low return/drawdown are the candidates to drop.
- \`lrv-studio portfolio <id1,id2,...>\` — the figures of a virtual portfolio of these backtests, each with weight 1, and their pairwise correlation matrix. Nothing is saved.
- \`lrv-studio optimize <id1,id2,...|all> [--objective maxProfit|minBalDd|maxPf|maxRetDd|minCorr] [--mode subset|weights] [--grid 0,0.5,1,1.5,2] [--iters 8000] [--min-trades 30]\` — searches the best subset or the best weights for the objective and answers a ready items text for saving.
- \`lrv-studio save-backtest --from <id> --name "<name>" [--by comment|symbol] --keep <values>\` (or \`--drop <values>\`) — a new backtest that is a filtered slice of an existing one, keeping or dropping deals by comment or by symbol. Studio notices the proposal and asks the user to confirm it. This is how a breakdown is acted on.
- \`lrv-studio save-portfolio --name "<name>" --items "<id>:<multiplier>,<id>:<multiplier>"\` — writes \`proposed_portfolio.json\` into this folder without saving anything. Tell the user to open Studio's settings, tab Claude Code, "Import proposal", to review and confirm it.

## How to work

1. Run \`lrv-studio list\` first to learn the ids.
2. To analyse one backtest use \`show\`, and \`breakdown\` when it spans several symbols or comment groups: which strategy or symbol to drop from one backtest is a breakdown question, not a portfolio one.
3. To combine backtests use \`portfolio\` for a given combination, or \`optimize\` to search for one.
4. Explain the risk (drawdown, correlation, Z-score, profit concentration), not only the profit. To save, run \`save-portfolio\` and tell the user to import it: you propose, the user confirms.

## Limits

- The figures are balance-based; equity-curve (M1) figures exist only in the desktop program.
- The tool only reads the database; the only file it writes is the proposal.
`
