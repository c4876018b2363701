//+------------------------------------------------------------------+
//| LrvExportHistory.mq5                                             |
//| Exports the M1 bars of the requested symbols into the common     |
//| folder's LRV subfolder, then writes lrv_m1_done.txt and closes   |
//| the terminal. The done file's first line names the run the       |
//| request names; it comes once every file of the run is in place,  |
//| and a file whose meta line cannot be rewritten is its failure.   |
//+------------------------------------------------------------------+
#property copyright "Lorvane Studio"
#property version   "1.10"

#define LRV_DIR        "LRV\\"
#define DONE_NAME      "lrv_m1_done.txt"
#define DONE_TEMP      "lrv_m1_done.tmp"
#define CHUNK_SECONDS  7776000
#define PROBE_SECONDS  604800
#define WAIT_PASSES    360
#define COPY_ATTEMPTS  60

//--- Creates (or replaces) the done file: the run's name, then one text. Every exchange file is
//--- UTF-8. It is written beside and moved into place, so a poll never reads it empty.
void WriteResult(const string run, const string text)
  {
   int h = FileOpen(LRV_DIR + DONE_TEMP, FILE_WRITE | FILE_TXT | FILE_ANSI | FILE_COMMON, '\t', CP_UTF8);
   if(h == INVALID_HANDLE)
      return;
   FileWriteString(h, "run=" + run + "\n" + text);
   FileClose(h);
   FileMove(LRV_DIR + DONE_TEMP, FILE_COMMON, LRV_DIR + DONE_NAME, FILE_COMMON | FILE_REWRITE);
  }

void Finish(const string run, const string text, const int code)
  {
   WriteResult(run, text);
   TerminalClose(code);
  }

//--- True when at least one bar of the range's first week can be copied (a weekend has none).
bool FirstBarsPresent(const string symbol, const datetime from)
  {
   MqlRates rates[];
   return CopyRates(symbol, PERIOD_M1, from, from + PROBE_SECONDS, rates) > 0;
  }

//--- Waits until the terminal holds the symbol's M1 history, at most 180 seconds, or until it holds
//--- Max bars in chart. The server's
//--- first date is 0 until the log-in has brought it: the wait goes on until it is known. A
//--- broker whose history starts after `from` has nothing more to load.
void WaitForHistory(const string symbol, const datetime from, const datetime to)
  {
   for(int pass = 0; pass < WAIT_PASSES && !IsStopped(); pass++)
     {
      bool synced = (bool)SeriesInfoInteger(symbol, PERIOD_M1, SERIES_SYNCHRONIZED);
      datetime first = (datetime)SeriesInfoInteger(symbol, PERIOD_M1, SERIES_FIRSTDATE);
      datetime server = (datetime)SeriesInfoInteger(symbol, PERIOD_M1, SERIES_SERVER_FIRSTDATE);
      if(synced && first > 0 && server > 0 && (first <= from || server > from || FirstBarsPresent(symbol, from)))
         return;
      //--- as the reference's loading example: once the server's first date is known, a
      //--- synchronised series that holds Max bars in chart gets no more
      if(synced && server > 0 && Bars(symbol, PERIOD_M1) >= TerminalInfoInteger(TERMINAL_MAXBARS))
         return;
      if(FirstBarsPresent(symbol, from))
         return;
      MqlRates load[];
      CopyRates(symbol, PERIOD_M1, from, to, load);
      Sleep(500);
     }
  }

string BarLine(const MqlRates &bar)
  {
   return IntegerToString((long)bar.time) + ";" +
          DoubleToString(bar.open, 8) + ";" +
          DoubleToString(bar.high, 8) + ";" +
          DoubleToString(bar.low, 8) + ";" +
          DoubleToString(bar.close, 8) + "\n";
  }

string MetaLine(const string symbol, const datetime from, const datetime to)
  {
   return "meta;" + symbol + ";" + IntegerToString((long)from) + ";" + IntegerToString((long)to) + "\n";
  }

//--- Why the meta line of the symbol's file is not rewritten; the file keeps the one it began with.
string ClaimFailure(const string symbol, const string what)
  {
   return "cannot rewrite the meta line of the csv for " + symbol + ": " + what + " (error " +
          IntegerToString(GetLastError()) + ")";
  }

//--- Rewrites the file with a meta line that claims only [from, to], keeping its bars. Answers ""
//--- once the rewritten file is in place, else why it is not.
string ClaimWritten(const string csv, const string symbol, const datetime from, const datetime to)
  {
   string temp = csv + ".tmp";
   int in = FileOpen(csv, FILE_READ | FILE_TXT | FILE_ANSI | FILE_COMMON, '\t', CP_UTF8);
   if(in == INVALID_HANDLE)
      return ClaimFailure(symbol, "it cannot be read");
   int out = FileOpen(temp, FILE_WRITE | FILE_TXT | FILE_ANSI | FILE_COMMON, '\t', CP_UTF8);
   if(out == INVALID_HANDLE)
     {
      string failure = ClaimFailure(symbol, "its new copy cannot be written");
      FileClose(in);
      return failure;
     }
   FileWriteString(out, MetaLine(symbol, from, to));
   if(!FileIsEnding(in))
      FileReadString(in);
   while(!FileIsEnding(in))
     {
      string line = FileReadString(in);
      if(line != "")
         FileWriteString(out, line + "\n");
     }
   FileClose(in);
   FileClose(out);
   if(!FileMove(temp, FILE_COMMON, csv, FILE_COMMON | FILE_REWRITE))
      return ClaimFailure(symbol, "its new copy cannot be moved into place");
   return "";
  }

//--- Copies the bars of [from, to] into rates. CopyRates answers what is ready when its time-out
//--- runs out and more on a later call, so an answer counts once the series is synchronised or
//--- its count holds from one try to the next. Answers -1 (error set) when no try copies.
int CopyChunk(const string symbol, const datetime from, const datetime to, MqlRates &rates[], int &error)
  {
   int got = -1;
   for(int attempt = 0; attempt < COPY_ATTEMPTS && !IsStopped(); attempt++)
     {
      ResetLastError();
      int now = CopyRates(symbol, PERIOD_M1, from, to, rates);
      if(now < 0)
         error = GetLastError();
      else if(now == got || (bool)SeriesInfoInteger(symbol, PERIOD_M1, SERIES_SYNCHRONIZED))
         return now;
      got = now;
      Sleep(500);
     }
   return got;
  }

//--- The M1 bars from `from` on may exist at the broker but the terminal does not hold them: its
//--- history starts later. The failure names the dates, and "Max bars in chart" only when the
//--- terminal holds that many bars; fewer mean the history is still loading.
bool Unreachable(const string symbol, const datetime from, string &failure)
  {
   datetime held = (datetime)SeriesInfoInteger(symbol, PERIOD_M1, SERIES_FIRSTDATE);
   datetime server = (datetime)SeriesInfoInteger(symbol, PERIOD_M1, SERIES_SERVER_FIRSTDATE);
   if(held <= from || server >= held)
      return false;
   failure = "M1 bars of " + symbol + " from " + TimeToString(from) + " cannot be copied: the terminal holds them from " +
             TimeToString(held);
   if(server <= 0)
      failure += ", and the server's first date is not known";
   else if(Bars(symbol, PERIOD_M1) >= TerminalInfoInteger(TERMINAL_MAXBARS))
      failure += ", the server from " + TimeToString(server) + "; raise Max bars in chart (TERMINAL_MAXBARS " +
                 IntegerToString(TerminalInfoInteger(TERMINAL_MAXBARS)) + ")";
   else
      failure += ", the server from " + TimeToString(server) + "; the terminal is still loading them";
   return true;
  }

//--- Writes lrv_m1_<symbol>.csv; answers the bars written, or -1 with the failure text. Its meta
//--- line claims only what the file holds: from its first bar (or `from`, when the broker's
//--- history starts later) to its last.
long ExportSymbol(const string symbol, const datetime from, const datetime to, string &failure)
  {
   if(!SymbolSelect(symbol, true))
     {
      failure = "symbol not found: " + symbol;
      return -1;
     }
   long chart = ChartOpen(symbol, PERIOD_M1);
   Sleep(300);
   WaitForHistory(symbol, from, to);
   if(Unreachable(symbol, from, failure))
     {
      if(chart > 0)
         ChartClose(chart);
      return -1;
     }

   string csv = LRV_DIR + "lrv_m1_" + symbol + ".csv";
   int h = FileOpen(csv, FILE_WRITE | FILE_TXT | FILE_ANSI | FILE_COMMON, '\t', CP_UTF8);
   if(h == INVALID_HANDLE)
     {
      if(chart > 0)
         ChartClose(chart);
      failure = "cannot open csv for " + symbol;
      return -1;
     }
   FileWriteString(h, MetaLine(symbol, from, to));

   long written = 0;
   datetime first = from;
   datetime last = from;
//--- the terminal holds no bar before its first date (the broker's history starts there)
   long cur = MathMax((long)from, SeriesInfoInteger(symbol, PERIOD_M1, SERIES_FIRSTDATE));
   while(cur < (long)to && !IsStopped())
     {
      //--- past the newest bar CopyRates answers -1: the history ends there, complete
      if(cur > SeriesInfoInteger(symbol, PERIOD_M1, SERIES_LASTBAR_DATE))
         break;
      long end = MathMin(cur + CHUNK_SECONDS, (long)to);
      MqlRates rates[];
      int error = 0;
      int got = CopyChunk(symbol, (datetime)cur, (datetime)end, rates, error);
      //--- a chunk that cannot be copied ends the export: partial history is no history
      if(got < 0 && !IsStopped())
        {
         FileClose(h);
         string claim = ClaimWritten(csv, symbol, first, last);
         if(chart > 0)
            ChartClose(chart);
         failure = "cannot copy M1 bars of " + symbol + " from " + TimeToString((datetime)cur) + " to " +
                   TimeToString((datetime)end) + " (error " + IntegerToString(error) + ")";
         if(claim != "")
            failure += "; " + claim;
         return -1;
        }
      for(int i = 0; i < got; i++)
         FileWriteString(h, BarLine(rates[i]));
      if(got > 0)
        {
         if(written == 0)
            first = rates[0].time;
         last = rates[got - 1].time;
         written += got;
        }
      //--- the next chunk starts one second on, so no bar falls between two chunks
      cur = end + 1;
     }

   FileClose(h);
//--- a stopped script has 3 seconds: its short file goes at once, no meta line is rewritten
   if(IsStopped())
     {
      FileDelete(csv, FILE_COMMON);
      if(chart > 0)
         ChartClose(chart);
      return -1;
     }
//--- a broker whose history starts after `from` has nothing before it: the claim starts at `from`
   datetime server = (datetime)SeriesInfoInteger(symbol, PERIOD_M1, SERIES_SERVER_FIRSTDATE);
   string claim = written > 0 ? ClaimWritten(csv, symbol, server > from ? from : first, last) : "";
   if(chart > 0)
      ChartClose(chart);
   if(written == 0)
     {
      failure = "no bars copied for " + symbol;
      return -1;
     }
//--- a file whose meta line claims more than it holds is no result: the done file says so
   if(claim != "")
     {
      failure = claim;
      return -1;
     }
   return written;
  }

void OnStart()
  {
   int h = FileOpen(LRV_DIR + "lrv_m1_req.txt", FILE_READ | FILE_TXT | FILE_ANSI | FILE_COMMON, '\t',
                    CP_UTF8);
   if(h == INVALID_HANDLE)
     {
      Finish("", "err;no request file", 1);
      return;
     }
   string request = FileReadString(h);
   FileClose(h);

//--- symbols;from;to;run
   string parts[];
   int fields = StringSplit(request, ';', parts);
   string run = fields >= 4 ? parts[3] : "";
   if(fields < 3)
     {
      Finish(run, "err;bad request", 1);
      return;
     }
   string symbols[];
   int count = StringSplit(parts[0], ',', symbols);
   datetime from = (datetime)StringToInteger(parts[1]);
   datetime to = (datetime)StringToInteger(parts[2]);

   long total = 0;
   for(int i = 0; i < count && !IsStopped(); i++)
     {
      string failure = "";
      long bars = ExportSymbol(symbols[i], from, to, failure);
      if(IsStopped())
         break;
      if(bars < 0)
        {
         Finish(run, "err;" + failure, 1);
         return;
        }
      total += bars;
     }
//--- a stopped script has 3 seconds left, and its files may be short: no success
   if(IsStopped())
     {
      WriteResult(run, "err;stopped");
      return;
     }
   Finish(run, "ok;" + IntegerToString(total), 0);
  }
//+------------------------------------------------------------------+
