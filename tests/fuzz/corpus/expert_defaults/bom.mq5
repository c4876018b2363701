input int A = -5;
