input int Period = 14;
input double Lots = -0.5;
sinput string Note = "C:\\MQL5";
