//+------------------------------------------------------------------+
//| LrvImportHistory.mq5                                             |
//| Загружает историю из CSV в общей папке в пользовательский        |
//| символ. Параметры: LRV\lrv_import_params.txt; ход работы:        |
//| LRV\lrv_import_stage.txt; итог: LRV\lrv_import_done.txt, первой   |
//| строкой — имя запуска из первой строки параметров.               |
//+------------------------------------------------------------------+
#property copyright "Lorvane Studio"
#property version   "1.00"

#define PARAMS_FILE "LRV\\lrv_import_params.txt"
#define STAGE_FILE  "LRV\\lrv_import_stage.txt"
#define DONE_FILE   "LRV\\lrv_import_done.txt"
#define DONE_TEMP   "LRV\\lrv_import_done.tmp"
#define LIST_FILE   "lrv_symbols.csv"
#define LIST_TEMP   "lrv_symbols.tmp"
#define BATCH       500000
#define TICK_FIRST  100000
#define BAR_FIRST   600000
#define OLDEST_MS   1
#define BAR_SPAN_MS 45000
#define SYNC_TRIES  3

//--- значение первого ключа из списка или значение по умолчанию
string GetParam(string &keys[], string &values[], const string key, const string def)
  {
   for(int i = 0; i < ArraySize(keys); i++)
      if(keys[i] == key)
         return values[i];
   return def;
  }

//--- записывает один текст в файл, заменяя его содержимое; все файлы обмена в UTF-8
void WriteText(const string file, const string text)
  {
   int h = FileOpen(file, FILE_WRITE | FILE_TXT | FILE_ANSI | FILE_COMMON, '\t', CP_UTF8);
   if(h == INVALID_HANDLE)
      return;
   FileWriteString(h, text);
   FileClose(h);
  }

void Stage(const string text) { WriteText(STAGE_FILE, text); }

//--- строка «run=<имя>» из начала файла параметров: по ней ядро узнаёт итог своего запуска
string RunLine()
  {
   int h = FileOpen(PARAMS_FILE, FILE_READ | FILE_TXT | FILE_ANSI | FILE_COMMON, '\t', CP_UTF8);
   if(h == INVALID_HANDLE)
      return "run=";
   string line = FileIsEnding(h) ? "" : FileReadString(h);
   FileClose(h);
   return StringFind(line, "run=") == 0 ? line : "run=";
  }

//--- итог с именем запуска пишется во временный файл и переносится на место, чтобы его не прочли
//--- наполовину
void Done(const string text)
  {
   WriteText(DONE_TEMP, RunLine() + "\n" + text);
   FileMove(DONE_TEMP, FILE_COMMON, DONE_FILE, FILE_COMMON | FILE_REWRITE);
  }

//--- ошибка списка символов в итоге: « (errors » делает итог неуспешным
string ListError(const string what)
  {
   return " (errors in the symbol list: it cannot be " + what + ", error " + IntegerToString(GetLastError()) + ")";
  }

//--- список символов терминала (без строки login=), через временный файл; итог дописывает
//--- ошибку, когда список не записан или не перенесён на место
string ExportSymbols()
  {
   int h = FileOpen(LIST_TEMP, FILE_WRITE | FILE_TXT | FILE_ANSI | FILE_COMMON, '\t', CP_UTF8);
   if(h == INVALID_HANDLE)
      return ListError("written");
   FileWriteString(h, "server=" + AccountInfoString(ACCOUNT_SERVER) + "\n");
   int total = SymbolsTotal(false);
   for(int i = 0; i < total; i++)
     {
      string name = SymbolName(i, false);
      string watch = SymbolInfoInteger(name, SYMBOL_SELECT) > 0 ? "1" : "0";
      FileWriteString(h, name + ";" + SymbolInfoString(name, SYMBOL_PATH) + ";" + watch + "\n");
     }
   FileClose(h);
   if(!FileMove(LIST_TEMP, FILE_COMMON, LIST_FILE, FILE_COMMON | FILE_REWRITE))
      return ListError("moved into place");
   return "";
  }

//--- тики символа, когда база тиков ответила: CopyTicks с from и count, а при count = 0
//--- CopyTicksRange от from до to. Как в примере к CopyTicks: первый запрос запускает
//--- синхронизацию, а ответ по тайм-ауту отдаёт лишь часть тиков и оставляет код ошибки, поэтому
//--- попытки с секундной паузой, пока код не сброшен; -1 с кодом ошибки, когда база не ответила
int SyncedTicks(const string symbol, MqlTick &ticks[], const long from, const long to, const uint count,
                int &error)
  {
   error = 0;
   for(int attempt = 0; attempt < SYNC_TRIES && !IsStopped(); attempt++)
     {
      ResetLastError();
      int got = count > 0 ? CopyTicks(symbol, ticks, COPY_TICKS_ALL, from, count)
                          : CopyTicksRange(symbol, ticks, COPY_TICKS_ALL, from, to);
      error = GetLastError();
      if(got >= 0 && error == 0)
         return got;
      Sleep(1000);
     }
   return -1;
  }

//--- диапазон уже имеющихся тиков: начало и конец в миллисекундах (0, если тиков нет);
//--- false с кодом ошибки, когда база тиков так и не синхронизировалась
bool ExistingTicks(const string symbol, long &start, long &end, int &error)
  {
   start = 0;
   end = 0;
   MqlTick first[];
//--- from = 0 отдаёт самый новый тик, поэтому самый старый запрашивается с 1 мс
   int got = SyncedTicks(symbol, first, OLDEST_MS, 0, 1, error);
   if(got < 0)
      return false;
   if(got != 1)
      return true;
   start = first[0].time_msc;
   end = start;
   MqlTick last[];
   got = SyncedTicks(symbol, last, 0, 0, 1, error);
   if(got < 0)
      return false;
   if(got == 1)
      end = last[0].time_msc;
   return true;
  }

string SyncError(const string symbol, const int error)
  {
   return "ERROR: the tick database of " + symbol + " did not synchronise (error " + IntegerToString(error) +
          "), so its existing ticks are unknown and nothing was imported";
  }

//--- время начала и конца каждой принятой пачки: по ним итог читает, что символ хранит
bool KeepSpan(long &from[], long &to[], const long first, const long last)
  {
   int n = ArraySize(from);
   if(ArrayResize(from, n + 1) < 0 || ArrayResize(to, n + 1) < 0)
      return false;
   from[n] = first;
   to[n] = last;
   return true;
  }

//--- сколько тиков символ хранит в промежутках пачек после импорта: последние тики пачки
//--- CustomTicksAdd передаёт через «Обзор рынка», и в базу они попадают позже; с force это
//--- первый запрос к базе тиков, и он ждёт её синхронизации; -1 с кодом ошибки, когда не прочесть
long Held(const string symbol, long &from[], long &to[], int &error)
  {
   long held = 0;
   for(int i = 0; i < ArraySize(from); i++)
     {
      MqlTick got[];
      int n = SyncedTicks(symbol, got, from[i], to[i], 0, error);
      if(n < 0)
         return -1;
      held += n;
     }
   return held;
  }

//--- итог по тому, что символ хранит: недостача названа, а ничего не хранящий символ — ошибка
string HeldText(const string symbol, long &from[], long &to[], const long added, string &failure)
  {
   int error = 0;
   long held = Held(symbol, from, to, error);
   if(held < 0)
     {
      string cause = error == ERR_HISTORY_TIMEOUT ? "its tick database did not answer in time (error "
                                                  : "CopyTicksRange failed (error ";
      failure = "ERROR: " + IntegerToString(added) + " ticks were added to " + symbol +
                ", but their count cannot be read back: " + cause + IntegerToString(error) + ")";
      return "";
     }
   if(added > 0 && held == 0)
     {
      failure = "ERROR: " + symbol + " holds none of the " + IntegerToString(added) +
                " ticks added over their span";
      return "";
     }
   string text = "OK ticks " + IntegerToString(held);
   if(held < added)
      text += " (" + IntegerToString(added - held) + " of the " + IntegerToString(added) + " ticks added are not held by " +
              symbol + ")";
   return text;
  }

//--- текст ошибки вызова терминала с кодом GetLastError
string CallError(const string call) { return "ERROR: " + call + " failed " + IntegerToString(GetLastError()); }

//--- время в миллисекундах как дата и время до секунды
string MsText(const long ms) { return TimeToString((datetime)(ms / 1000), TIME_DATE | TIME_SECONDS); }

//--- пункт без лишних нулей: 0.00001, а не 0.000 рядом с тремя знаками
string PointText(const double point)
  {
   string text = DoubleToString(point, 10);
   int n = StringLen(text);
   while(n > 1 && StringSubstr(text, n - 1, 1) == "0")
      n--;
   if(StringSubstr(text, n - 1, 1) == ".")
      n--;
   return StringSubstr(text, 0, n);
  }

//--- добавляет накопленные тики одной пачкой; считается то, что принял терминал;
//--- false, когда не хватило памяти
bool AddBatch(const string symbol, MqlTick &buf[], int &pending, long &total, int &failed, int &last_error,
              const int first_size, long &span_from[], long &span_to[])
  {
   if(ArrayResize(buf, pending) < 0)
      return false;
   int added = CustomTicksAdd(symbol, buf);
   if(added < 0)
     {
      failed++;
      last_error = GetLastError();
     }
   else
     {
      total += added;
      if(!KeepSpan(span_from, span_to, buf[0].time_msc, buf[pending - 1].time_msc))
         return false;
     }
   pending = 0;
   return ArrayResize(buf, 0, first_size) >= 0;
  }

//--- пачка уходит до пропуска имеющегося диапазона и не перекрывает его: большую пачку
//--- терминал пишет как CustomTicksReplace, заменяя весь её интервал
bool SendBeforeSkip(const string symbol, MqlTick &buf[], int &pending, long &total, int &failed,
                    int &last_error, const int first_size, long &span_from[], long &span_to[])
  {
   return pending == 0 || AddBatch(symbol, buf, pending, total, failed, last_error, first_size, span_from, span_to);
  }

//--- с force пачка заменяет всё, что символ хранит от конца прошлой пачки (от её первого тика
//--- для первой) до её последнего тика: часть пачки CustomTicksAdd передаёт через «Обзор
//--- рынка», который ничего не заменяет, поэтому промежуток удаляется до добавления. Тики и
//--- бары — две истории, каждая удаляется своим вызовом; минуты с новыми тиками терминал
//--- строит заново
void ClearSpan(const string symbol, MqlTick &buf[], const int pending, long &cleared_to)
  {
   long from = cleared_to > 0 ? cleared_to + 1 : buf[0].time_msc;
   cleared_to = buf[pending - 1].time_msc;
   CustomTicksDelete(symbol, from, cleared_to);
   CustomRatesDelete(symbol, (datetime)(from / 1000), (datetime)(cleared_to / 1000));
  }

//--- пачка тиков: с force её промежуток очищается до добавления
bool SendTicks(const string symbol, MqlTick &buf[], int &pending, long &total, int &failed, int &last_error,
               long &span_from[], long &span_to[], const bool force, long &cleared_to)
  {
   if(force)
      ClearSpan(symbol, buf, pending, cleared_to);
   return AddBatch(symbol, buf, pending, total, failed, last_error, TICK_FIRST, span_from, span_to);
  }

//--- место ещё для одного тика: сначала first_size, затем вдвое больше; false без памяти
bool Reserve(MqlTick &buf[], const int pending, const int first_size)
  {
   int size = ArraySize(buf);
   if(pending < size)
      return true;
   return ArrayResize(buf, size == 0 ? first_size : size * 2) >= 0;
  }

//--- график M1 импорта закрывается в конце: иначе профиль терминала копит их с каждым запуском;
//--- 0 (график не открылся) — это график самого скрипта, его не трогать
void CloseChart(const long chart)
  {
   if(chart > 0)
      ChartClose(chart);
  }

//--- конец чтения CSV по ошибке вызова: файл и график закрываются, итог пишется
void Fail(const int fh, const long chart, const string text)
  {
   FileClose(fh);
   CloseChart(chart);
   Done(text);
  }

//--- остановленному скрипту терминал даёт 3 секунды: итог пишется сразу, без паузы и списка, и
//--- называет промежуток, в котором история символа уже новая
bool Stopped(const int fh, const long chart, const string symbol, const long total, long &span_from[],
             long &span_to[])
  {
   if(!IsStopped())
      return false;
   string text = "ERROR: stopped after " + IntegerToString(total) + " ticks";
   int spans = ArraySize(span_from);
   if(spans > 0)
      text += ": the history of " + symbol + " is new from " + MsText(span_from[0]) + " up to " +
              MsText(span_to[spans - 1]) + "; the CSV's later lines are not imported";
   Fail(fh, chart, text);
   return true;
  }

void OnStart()
  {
//--- параметры
   int ph = FileOpen(PARAMS_FILE, FILE_READ | FILE_TXT | FILE_ANSI | FILE_COMMON, '\t', CP_UTF8);
   if(ph == INVALID_HANDLE)
     {
      Done("ERROR: no params file");
      return;
     }
   string keys[];
   string values[];
   while(!FileIsEnding(ph))
     {
      string line = FileReadString(ph);
      int eq = StringFind(line, "=");
      if(eq <= 0)
         continue;
      int n = ArraySize(keys);
      if(ArrayResize(keys, n + 1) < 0 || ArrayResize(values, n + 1) < 0)
        {
         FileClose(ph);
         Done(CallError("ArrayResize"));
         return;
        }
      keys[n] = StringSubstr(line, 0, eq);
      values[n] = StringSubstr(line, eq + 1);
     }
   FileClose(ph);

   string symbol = GetParam(keys, values, "symbol", "");
   string group = GetParam(keys, values, "group", "Dukascopy");
   string reference = GetParam(keys, values, "reference", "");
   string csv = GetParam(keys, values, "csv", "");
   string kind = GetParam(keys, values, "kind", "bars");
   int digits = (int)StringToInteger(GetParam(keys, values, "digits", "5"));
   bool force = GetParam(keys, values, "force", "0") == "1";

   if(symbol == "" || csv == "")
     {
      Done("ERROR: missing symbol/csv");
      return;
     }
   Stage("params ok, creating symbol " + symbol);

//--- пользовательский символ
//--- SymbolExist ничего не меняет: символ брокера не попадает в «Обзор рынка» пользователя
   bool is_custom = false;
   bool exists = SymbolExist(symbol, is_custom);
//--- символ брокера не пользовательский: терминал не даст ни создать, ни наполнить его (5300)
   if(exists && !is_custom)
     {
      Done("ERROR: " + symbol + " is a broker symbol, not a custom symbol; the import needs a name of its own");
      return;
     }
   bool has_reference = reference != "" && SymbolSelect(reference, true);
   if(!exists)
     {
      if(!CustomSymbolCreate(symbol, group, reference) && !CustomSymbolCreate(symbol, group))
        {
         Done("ERROR: CustomSymbolCreate failed " + IntegerToString(GetLastError()));
         return;
        }
     }
//--- тики добавляются только символу из «Обзора рынка»
   if(!SymbolSelect(symbol, true))
     {
      Done(CallError("SymbolSelect"));
      return;
     }
   Stage("symbol ready, opening csv");

//--- точность цен: пункт идёт за знаками (10^-digits), и с образцом тоже — образец другой точности
//--- дал бы символу свой пункт; смена SYMBOL_DIGITS или SYMBOL_POINT стирает всю историю символа,
//--- поэтому у имеющегося символа она делается только с force
   int sym_digits = digits;
   if(has_reference && sym_digits <= 0)
      sym_digits = (int)SymbolInfoInteger(reference, SYMBOL_DIGITS);
   if(sym_digits <= 0)
      sym_digits = 2;
   double sym_point = MathPow(10, -sym_digits);
   int old_digits = (int)SymbolInfoInteger(symbol, SYMBOL_DIGITS);
   double old_point = SymbolInfoDouble(symbol, SYMBOL_POINT);
   bool digits_change = old_digits != sym_digits;
   bool point_change = MathAbs(old_point - sym_point) > sym_point / 2;
   if(exists && !force && (digits_change || point_change))
     {
      Done("ERROR: " + symbol + " has digits " + IntegerToString(old_digits) + " and point " + PointText(old_point) +
           ", the import asks for digits " + IntegerToString(sym_digits) + " and point " + PointText(sym_point) +
           "; changing them deletes the symbol's history, so it is done only with force");
      return;
     }
//--- с force смена точности стирает всю прежнюю историю: итог скажет, что она заменена
   string replaced = "";
   if(exists && (digits_change || point_change))
      replaced = " (the whole history of " + symbol + " was replaced: changing digits " +
                 IntegerToString(old_digits) + " and point " + PointText(old_point) + " to digits " +
                 IntegerToString(sym_digits) + " and point " + PointText(sym_point) + " deletes it)";
   if((!exists || digits_change) && !CustomSymbolSetInteger(symbol, SYMBOL_DIGITS, sym_digits))
     {
      Done(CallError("CustomSymbolSetInteger"));
      return;
     }
   if((!exists || point_change) && !CustomSymbolSetDouble(symbol, SYMBOL_POINT, sym_point))
     {
      Done(CallError("CustomSymbolSetDouble"));
      return;
     }

//--- график M1: пока он открыт, терминал строит бары из добавленных тиков
   long chart = ChartOpen(symbol, PERIOD_M1);
   ChartRedraw(chart);

   int fh = FileOpen(csv, FILE_READ | FILE_TXT | FILE_ANSI | FILE_COMMON, '\t', CP_UTF8);
   if(fh == INVALID_HANDLE)
     {
      CloseChart(chart);
      Done("ERROR: cannot open csv " + csv);
      return;
     }

   MqlTick buf[];
   int pending = 0;
   long total = 0;
   int failed = 0;
   int last_error = 0;
   long tick_start = 0;
   long tick_end = 0;
   long span_from[];
   long span_to[];
   int sync_error = 0;

   if(kind == "ticks")
     {
      //--- ветка тиков
      if(!force && !ExistingTicks(symbol, tick_start, tick_end, sync_error) && !IsStopped())
        {
         Fail(fh, chart, SyncError(symbol, sync_error));
         return;
        }
      long cleared_to = 0;
      long skipped = 0;
      while(!FileIsEnding(fh) && !IsStopped())
        {
         string line = FileReadString(fh);
         if(StringLen(line) < 3)
            continue;
         string f[];
         int n = StringSplit(line, ';', f);
         if(n < 3)
            continue;
         long t = StringToInteger(f[0]);
//--- пачка кончается только между двумя миллисекундами: тики одной миллисекунды по обе стороны её
//--- конца оба промежутка посчитали бы дважды, а прямая часть следующей пачки заменила бы их
         if(pending >= BATCH && t != buf[pending - 1].time_msc &&
            !SendTicks(symbol, buf, pending, total, failed, last_error, span_from, span_to, force, cleared_to))
           {
            Fail(fh, chart, CallError("ArrayResize"));
            return;
           }
         if(!force && tick_start > 0 && t >= tick_start && t <= tick_end)
           {
            if(!SendBeforeSkip(symbol, buf, pending, total, failed, last_error, TICK_FIRST, span_from, span_to))
              {
               Fail(fh, chart, CallError("ArrayResize"));
               return;
              }
            skipped++;
            continue;
           }
         if(!Reserve(buf, pending, TICK_FIRST))
           {
            Fail(fh, chart, CallError("ArrayResize"));
            return;
           }
//--- объём CSV — с двумя знаками: точно он идёт в volume_real, в volume — округлённым до целого,
//--- как у собственных тиков терминала, так что сумма volume не завышена на тик
         double volume = n > 3 ? StringToDouble(f[3]) : 0;
         buf[pending].time = (datetime)(t / 1000);
         buf[pending].time_msc = t;
         buf[pending].bid = NormalizeDouble(StringToDouble(f[1]), sym_digits);
         buf[pending].ask = NormalizeDouble(StringToDouble(f[2]), sym_digits);
         buf[pending].last = 0;
         buf[pending].volume = volume > 0 ? (ulong)MathRound(volume) : 0;
         buf[pending].volume_real = volume > 0 ? volume : 0;
//--- флаги по значениям, как их ставит терминал
         buf[pending].flags = TICK_FLAG_BID | TICK_FLAG_ASK | (volume > 0 ? TICK_FLAG_VOLUME : 0);
         pending++;
        }
      if(Stopped(fh, chart, symbol, total, span_from, span_to))
         return;
      if(pending > 0 &&
         !SendTicks(symbol, buf, pending, total, failed, last_error, span_from, span_to, force, cleared_to))
        {
         Fail(fh, chart, CallError("ArrayResize"));
         return;
        }
      FileClose(fh);
      ChartRedraw(chart);
      Sleep(2000);
      string failure = "";
      string text = HeldText(symbol, span_from, span_to, total, failure);
      string list_error = ExportSymbols();
//--- пропущенные тики внутри имеющихся — не молчаливый успех: итог называет их и force
      string skip_text = IntegerToString(skipped) + " ticks inside the existing ticks of " + symbol + ", from " +
                         MsText(tick_start) + " to " + MsText(tick_end) + ", were skipped";
      if(skipped > 0 && total == 0)
         text = "ERROR: " + skip_text + " and none added: ticks go into existing ones only with force";
      else if(failure != "")
         text = failure;
      else if(skipped > 0)
         text += " (" + skip_text + ": ticks go into existing ones only with force)";
      else
         text += replaced;
      if(failed > 0)
         text += " (errors t=" + IntegerToString(failed) + " last=" + IntegerToString(last_error) + ")";
      CloseChart(chart);
      Done(text + list_error);
      return;
     }

//--- ветка баров: четыре тика на бар, бары строит терминал
   Stage("checking existing ticks range");
//--- with force every tick goes: its range is not needed
   if(!ExistingTicks(symbol, tick_start, tick_end, sync_error) && !force && !IsStopped())
     {
      Fail(fh, chart, SyncError(symbol, sync_error));
      return;
     }
   long bar_start = 0;
   long bar_end = 0;
   if(!force)
     {
      Stage("checking existing bars range");
      MqlRates newest[];
      if(CopyRates(symbol, PERIOD_M1, 0, 1, newest) == 1)
        {
         bar_end = (long)newest[0].time;
         //--- первая дата ряда вместо копии всех баров с 1970 года
         bar_start = SeriesInfoInteger(symbol, PERIOD_M1, SERIES_FIRSTDATE);
         if(bar_start <= 0 || bar_start > bar_end)
            bar_start = bar_end;
        }
     }
   else
     {
      Stage("force: clearing all data");
      CustomRatesDelete(symbol, 0, D'2100.01.01 00:00');
      CustomTicksDelete(symbol, 0, (long)D'2100.01.01 00:00' * 1000);
      tick_start = 0;
      tick_end = 0;
     }
   Stage("writing bars");
   long skipped = 0;
   while(!FileIsEnding(fh) && !IsStopped())
     {
      string line = FileReadString(fh);
      if(StringLen(line) < 3)
         continue;
      string f[];
      int n = StringSplit(line, ';', f);
      if(n < 5)
         continue;
      long bt = StringToInteger(f[0]);
      long ms = bt * 1000;
      //--- тики бара лежат в [ms, ms + 45 с]: бар, задевающий имеющиеся тики, пропускается
      if((!force && bar_start > 0 && bt >= bar_start && bt <= bar_end) ||
         (tick_start != 0 && ms + BAR_SPAN_MS >= tick_start && ms <= tick_end))
        {
         if(!SendBeforeSkip(symbol, buf, pending, total, failed, last_error, BAR_FIRST, span_from, span_to))
           {
            Fail(fh, chart, CallError("ArrayResize"));
            return;
           }
         skipped++;
         continue;
        }
      double prices[4];
      for(int k = 0; k < 4; k++)
         prices[k] = NormalizeDouble(StringToDouble(f[k + 1]), sym_digits);
      for(int k = 0; k < 4; k++)
        {
         if(!Reserve(buf, pending, BAR_FIRST))
           {
            Fail(fh, chart, CallError("ArrayResize"));
            return;
           }
         buf[pending].time = (datetime)((ms + k * 15000) / 1000);
         buf[pending].time_msc = ms + k * 15000;
         buf[pending].bid = prices[k];
         buf[pending].ask = prices[k];
         buf[pending].last = prices[k];
         buf[pending].volume = 1;
         buf[pending].volume_real = 1.0;
         buf[pending].flags = TICK_FLAG_BID | TICK_FLAG_ASK | TICK_FLAG_LAST | TICK_FLAG_VOLUME;
         pending++;
        }
      if(pending >= BATCH && !AddBatch(symbol, buf, pending, total, failed, last_error, BAR_FIRST, span_from, span_to))
        {
         Fail(fh, chart, CallError("ArrayResize"));
         return;
        }
     }
   if(Stopped(fh, chart, symbol, total, span_from, span_to))
      return;
   if(pending > 0 && !AddBatch(symbol, buf, pending, total, failed, last_error, BAR_FIRST, span_from, span_to))
     {
      Fail(fh, chart, CallError("ArrayResize"));
      return;
     }
   FileClose(fh);
   ChartRedraw(chart);
   Sleep(2000);
   string failure = "";
   string text = HeldText(symbol, span_from, span_to, total, failure);
   string list_error = ExportSymbols();
//--- пропущенные бары внутри имеющейся истории — не молчаливый успех: итог называет их и force
   long held_from = bar_start > 0 ? bar_start : tick_start / 1000;
   if(tick_start != 0 && tick_start / 1000 < held_from)
      held_from = tick_start / 1000;
   long held_to = MathMax(bar_end, tick_end / 1000);
   string skip_text = IntegerToString(skipped) + " bars inside the existing history of " + symbol + ", from " +
                      TimeToString((datetime)held_from, TIME_DATE | TIME_SECONDS) + " to " +
                      TimeToString((datetime)held_to, TIME_DATE | TIME_SECONDS) + ", were skipped";
   if(skipped > 0 && total == 0)
      text = "ERROR: " + skip_text + " and none added: bars go into existing history only with force";
   else if(failure != "")
      text = failure;
   else if(failed > 0)
      text += " (errors r=0 t=" + IntegerToString(failed) + " last=" + IntegerToString(last_error) + ")";
   else
      text += " (bars auto from ticks)";
   if(skipped > 0 && total > 0 && failure == "")
      text += " (" + skip_text + ": bars go into existing history only with force)";
   CloseChart(chart);
   Done(text + list_error);
  }
//+------------------------------------------------------------------+
