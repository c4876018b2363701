input int Period;
input ENUM_TIMEFRAMES Tf = PERIOD_H1;
