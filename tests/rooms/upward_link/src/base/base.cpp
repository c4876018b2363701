int base_value() { return 1; }
