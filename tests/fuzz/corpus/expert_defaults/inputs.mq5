input int Period = 14;
sinput double Lots = 0.1; // size
input string Comment = "a \"b\"";
input group "Risk"
input bool Trail = true;
