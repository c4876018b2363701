//+------------------------------------------------------------------+
//| LrvExportSymbols.mq5                                             |
//| Writes the server, the login and every symbol of the terminal    |
//| into lrv_symbols.csv (UTF-8) in the common folder, then closes   |
//| the terminal. It first waits, bounded, for the log-in; without   |
//| one it writes "error=no login" in place of the login line, and   |
//| a stopped script "error=stopped". The                            |
//| list is written to a temporary file first and moved into place,  |
//| so a reader never sees half a list. Once it is in place,         |
//| lrv_symbols_done.txt names the run lrv_symbols_req.txt names;    |
//| a list that cannot be written or moved there is named as an      |
//| error= line of the done file instead.                            |
//+------------------------------------------------------------------+
#property copyright "Lorvane Studio"
#property version   "1.00"

#define LIST_NAME   "lrv_symbols.csv"
#define TEMP_NAME   "lrv_symbols.tmp"
#define REQ_NAME    "lrv_symbols_req.txt"
#define DONE_NAME   "lrv_symbols_done.txt"
#define DONE_TEMP   "lrv_symbols_done.tmp"
#define WAIT_PASSES 60
#define WAIT_MS     500
#define LOGIN_WAIT_PASSES 120

//--- Waits up to 60 seconds for the terminal to connect and know its account; true once it does.
bool WaitForLogin()
  {
   for(int pass = 0; pass < LOGIN_WAIT_PASSES && !IsStopped(); pass++)
     {
      if(TerminalInfoInteger(TERMINAL_CONNECTED) != 0 && AccountInfoInteger(ACCOUNT_LOGIN) != 0)
         return true;
      Sleep(WAIT_MS);
     }
   return false;
  }

//--- The run's name, the one line of the request file; none without it.
string RunName()
  {
   int h = FileOpen(REQ_NAME, FILE_READ | FILE_TXT | FILE_ANSI | FILE_COMMON, '\t', CP_UTF8);
   if(h == INVALID_HANDLE)
      return "";
   string run = FileIsEnding(h) ? "" : FileReadString(h);
   FileClose(h);
   return run;
  }

//--- The done file names the run, then any failure; it is written beside and moved into place.
void WriteDone(const string run, const string failure)
  {
   int h = FileOpen(DONE_TEMP, FILE_WRITE | FILE_TXT | FILE_ANSI | FILE_COMMON, '\t', CP_UTF8);
   if(h == INVALID_HANDLE)
      return;
   FileWriteString(h, "run=" + run + "\n" + failure);
   FileClose(h);
   FileMove(DONE_TEMP, FILE_COMMON, DONE_NAME, FILE_COMMON | FILE_REWRITE);
  }

//--- A list that cannot be written or moved into place: the done file says so, the terminal closes.
void EndUnlisted(const string run, const string what)
  {
   WriteDone(run, "error=the symbol list cannot be " + what + " (error " + IntegerToString(GetLastError()) + ")\n");
   TerminalClose(1);
  }

//--- Moves the finished list into place, and only then writes the done file; false when it cannot.
bool PlaceList(const string run)
  {
   if(!FileMove(TEMP_NAME, FILE_COMMON, LIST_NAME, FILE_COMMON | FILE_REWRITE))
     {
      EndUnlisted(run, "moved into place");
      return false;
     }
   WriteDone(run, "");
   return true;
  }

//--- A stopped script (a terminal the user closes) says so in place of the rest of the list.
void EndStopped(const int h, const string run)
  {
   FileWriteString(h, "error=stopped\n");
   FileClose(h);
   if(PlaceList(run))
      TerminalClose(1);
  }

void OnStart()
  {
   string run = RunName();
   bool logged_in = WaitForLogin();
   int h = FileOpen(TEMP_NAME, FILE_WRITE | FILE_TXT | FILE_ANSI | FILE_COMMON, '\t', CP_UTF8);
   if(h == INVALID_HANDLE)
     {
      EndUnlisted(run, "written");
      return;
     }
   FileWriteString(h, "server=" + AccountInfoString(ACCOUNT_SERVER) + "\n");
   if(IsStopped())
     {
      EndStopped(h, run);
      return;
     }
   if(logged_in)
      FileWriteString(h, "login=" + IntegerToString(AccountInfoInteger(ACCOUNT_LOGIN)) + "\n");
   else
      FileWriteString(h, "error=no login\n");

//--- the terminal may still be loading its symbol list
   int total = 0;
   for(int pass = 0; pass < WAIT_PASSES && !IsStopped(); pass++)
     {
      total = SymbolsTotal(false);
      if(total > 0)
         break;
      Sleep(WAIT_MS);
     }
   if(IsStopped())
     {
      EndStopped(h, run);
      return;
     }

   for(int i = 0; i < total; i++)
     {
      string name = SymbolName(i, false);
      string path = SymbolInfoString(name, SYMBOL_PATH);
      string watch = SymbolInfoInteger(name, SYMBOL_SELECT) > 0 ? "1" : "0";
      FileWriteString(h, name + ";" + path + ";" + watch + "\n");
     }
   FileClose(h);

   if(PlaceList(run))
      TerminalClose(0);
  }
//+------------------------------------------------------------------+
