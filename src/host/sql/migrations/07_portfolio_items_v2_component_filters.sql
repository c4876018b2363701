
                        CREATE TABLE portfolio_items_v2 (
                            id INTEGER PRIMARY KEY,
                            portfolio_id INTEGER NOT NULL,
                            report_id INTEGER NOT NULL,
                            multiplier REAL NOT NULL DEFAULT 1,
                            sort_order INTEGER NOT NULL DEFAULT 0,
                            filter_kind TEXT,
                            filter_value TEXT
                        );
                        INSERT INTO portfolio_items_v2
                            (portfolio_id, report_id, multiplier, sort_order)
                            SELECT portfolio_id, report_id, multiplier, sort_order
                              FROM portfolio_items;
                        DROP TABLE portfolio_items;
                        ALTER TABLE portfolio_items_v2 RENAME TO portfolio_items;
                        