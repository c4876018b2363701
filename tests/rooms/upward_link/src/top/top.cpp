int top_value() { return 2; }
