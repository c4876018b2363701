/* input int Hidden = 1; */
// input int Gone = 2;
input int Kept=3;
