// The instruments whose history the feed serves, group by group in display order: feed name,
// English display name, price decimals and, for the dotted feed names, the MetaTrader 5 name. The
// names and decimals are the feed's own: platinum and palladium are served under dotted names, Meta
// still as "FB", and crypto prices have one decimal.

export type InstrumentGroup =
  | 'major'
  | 'minor'
  | 'exotic'
  | 'metals'
  | 'energies'
  | 'indices'
  | 'commodities'
  | 'crypto'
  | 'stocks_us'
  | 'bonds'

export type InstrumentRow = readonly [duka: string, name: string, digits: 1 | 3 | 4 | 5, mt5?: string]

export const instrumentRows: Readonly<Record<InstrumentGroup, readonly InstrumentRow[]>> = {
  major: [
    ['EURUSD', 'Euro / US Dollar', 5],
    ['GBPUSD', 'British Pound / US Dollar', 5],
    ['USDJPY', 'US Dollar / Japanese Yen', 3],
    ['USDCHF', 'US Dollar / Swiss Franc', 5],
    ['USDCAD', 'US Dollar / Canadian Dollar', 5],
    ['AUDUSD', 'Australian Dollar / US Dollar', 5],
    ['NZDUSD', 'New Zealand Dollar / US Dollar', 5],
  ],
  minor: [
    ['EURGBP', 'Euro / British Pound', 5],
    ['EURJPY', 'Euro / Japanese Yen', 3],
    ['EURCHF', 'Euro / Swiss Franc', 5],
    ['EURAUD', 'Euro / Australian Dollar', 5],
    ['EURCAD', 'Euro / Canadian Dollar', 5],
    ['EURNZD', 'Euro / NZ Dollar', 5],
    ['GBPJPY', 'British Pound / Japanese Yen', 3],
    ['GBPCHF', 'British Pound / Swiss Franc', 5],
    ['GBPAUD', 'British Pound / Australian Dollar', 5],
    ['GBPCAD', 'British Pound / Canadian Dollar', 5],
    ['GBPNZD', 'British Pound / NZ Dollar', 5],
    ['AUDJPY', 'Australian Dollar / Japanese Yen', 3],
    ['AUDCHF', 'Australian Dollar / Swiss Franc', 5],
    ['AUDCAD', 'Australian Dollar / Canadian Dollar', 5],
    ['AUDNZD', 'Australian Dollar / NZ Dollar', 5],
    ['NZDJPY', 'NZ Dollar / Japanese Yen', 3],
    ['NZDCHF', 'NZ Dollar / Swiss Franc', 5],
    ['NZDCAD', 'NZ Dollar / Canadian Dollar', 5],
    ['CADJPY', 'Canadian Dollar / Japanese Yen', 3],
    ['CADCHF', 'Canadian Dollar / Swiss Franc', 5],
    ['CHFJPY', 'Swiss Franc / Japanese Yen', 3],
  ],
  exotic: [
    ['USDTRY', 'US Dollar / Turkish Lira', 5],
    ['USDMXN', 'US Dollar / Mexican Peso', 5],
    ['USDZAR', 'US Dollar / South African Rand', 5],
    ['USDSGD', 'US Dollar / Singapore Dollar', 5],
    ['USDHKD', 'US Dollar / Hong Kong Dollar', 5],
    ['USDNOK', 'US Dollar / Norwegian Krone', 5],
    ['USDSEK', 'US Dollar / Swedish Krona', 5],
    ['USDPLN', 'US Dollar / Polish Zloty', 5],
    ['USDCZK', 'US Dollar / Czech Koruna', 4],
    ['USDHUF', 'US Dollar / Hungarian Forint', 3],
    ['USDDKK', 'US Dollar / Danish Krone', 5],
    ['EURTRY', 'Euro / Turkish Lira', 5],
    ['EURPLN', 'Euro / Polish Zloty', 5],
    ['EURNOK', 'Euro / Norwegian Krone', 5],
    ['EURSEK', 'Euro / Swedish Krona', 5],
  ],
  metals: [
    ['XAUUSD', 'Gold / US Dollar', 3],
    ['XAGUSD', 'Silver / US Dollar', 3],
    ['XPT.CMD/USD', 'Platinum / US Dollar', 3, 'XPTUSD'],
    ['XPD.CMD/USD', 'Palladium / US Dollar', 3, 'XPDUSD'],
    ['XAUEUR', 'Gold / Euro', 3],
  ],
  energies: [
    ['BRENT.CMD/USD', 'Brent Crude Oil', 3, 'BRENT'],
    ['LIGHT.CMD/USD', 'WTI Crude Oil', 3, 'WTI'],
    ['GAS.CMD/USD', 'Natural Gas', 4, 'NATGAS'],
    ['DIESEL.CMD/USD', 'Gas Oil', 3, 'DIESEL'],
  ],
  indices: [
    ['USA500.IDX/USD', 'S&P 500', 3, 'SP500'],
    ['USA30.IDX/USD', 'Dow Jones 30', 3, 'DJ30'],
    ['USATECH.IDX/USD', 'Nasdaq 100', 3, 'NAS100'],
    ['USSC2000.IDX/USD', 'Russell 2000', 3, 'RUS2000'],
    ['DOLLAR.IDX/USD', 'US Dollar Index', 3, 'USDX'],
    ['DEU.IDX/EUR', 'DAX 40', 3, 'DAX40'],
    ['GBR.IDX/GBP', 'FTSE 100', 3, 'FTSE100'],
    ['FRA.IDX/EUR', 'CAC 40', 3, 'CAC40'],
    ['EUS.IDX/EUR', 'Euro Stoxx 50', 3, 'STOXX50'],
    ['JPN.IDX/JPY', 'Nikkei 225', 3, 'JP225'],
    ['AUS.IDX/AUD', 'ASX 200', 3, 'AUS200'],
    ['HKG.IDX/HKD', 'Hong Kong 40', 3, 'HK40'],
    ['CHI.IDX/USD', 'China A50', 3, 'CHINA50'],
  ],
  commodities: [
    ['COPPER.CMD/USD', 'Copper', 4, 'COPPER'],
    ['COFFEE.CMD/USX', 'Coffee', 3, 'COFFEE'],
    ['COCOA.CMD/USD', 'Cocoa', 3, 'COCOA'],
    ['COTTON.CMD/USX', 'Cotton', 3, 'COTTON'],
    ['SUGAR.CMD/USD', 'Sugar', 3, 'SUGAR'],
  ],
  crypto: [
    ['BTCUSD', 'Bitcoin / US Dollar', 1],
    ['ETHUSD', 'Ethereum / US Dollar', 1],
    ['LTCUSD', 'Litecoin / US Dollar', 1],
    ['XRPUSD', 'Ripple / US Dollar', 5],
    ['BCHUSD', 'Bitcoin Cash / US Dollar', 1],
  ],
  stocks_us: [
    ['AAPL.US/USD', 'Apple Inc.', 3, 'AAPL'],
    ['MSFT.US/USD', 'Microsoft Corp.', 3, 'MSFT'],
    ['AMZN.US/USD', 'Amazon Inc.', 3, 'AMZN'],
    ['NVDA.US/USD', 'NVIDIA Corp.', 3, 'NVDA'],
    ['GOOG.US/USD', 'Alphabet Inc. (C)', 3, 'GOOG'],
    ['GOOGL.US/USD', 'Alphabet Inc. (A)', 3, 'GOOGL'],
    ['FB.US/USD', 'Meta Platforms Inc.', 3, 'META'],
    ['TSLA.US/USD', 'Tesla Inc.', 3, 'TSLA'],
    ['BRKB.US/USD', 'Berkshire Hathaway B', 3, 'BRKB'],
    ['JPM.US/USD', 'JPMorgan Chase & Co.', 3, 'JPM'],
    ['V.US/USD', 'Visa Inc.', 3, 'V'],
    ['MA.US/USD', 'Mastercard Inc.', 3, 'MA'],
    ['UNH.US/USD', 'UnitedHealth Group', 3, 'UNH'],
    ['JNJ.US/USD', 'Johnson & Johnson', 3, 'JNJ'],
    ['WMT.US/USD', 'Walmart Inc.', 3, 'WMT'],
    ['XOM.US/USD', 'Exxon Mobil Corp.', 3, 'XOM'],
    ['PG.US/USD', 'Procter & Gamble', 3, 'PG'],
    ['HD.US/USD', 'Home Depot Inc.', 3, 'HD'],
    ['CVX.US/USD', 'Chevron Corp.', 3, 'CVX'],
    ['KO.US/USD', 'Coca-Cola Co.', 3, 'KO'],
    ['PEP.US/USD', 'PepsiCo Inc.', 3, 'PEP'],
    ['BAC.US/USD', 'Bank of America', 3, 'BAC'],
    ['ABBV.US/USD', 'AbbVie Inc.', 3, 'ABBV'],
    ['AVGO.US/USD', 'Broadcom Inc.', 3, 'AVGO'],
    ['COST.US/USD', 'Costco Wholesale', 3, 'COST'],
    ['MRK.US/USD', 'Merck & Co.', 3, 'MRK'],
    ['NFLX.US/USD', 'Netflix Inc.', 3, 'NFLX'],
    ['DIS.US/USD', 'Walt Disney Co.', 3, 'DIS'],
    ['ADBE.US/USD', 'Adobe Inc.', 3, 'ADBE'],
    ['CRM.US/USD', 'Salesforce Inc.', 3, 'CRM'],
  ],
  bonds: [],
}
