
                        CREATE TABLE report_groups (
                            id INTEGER PRIMARY KEY,
                            name TEXT NOT NULL
                        );
                        ALTER TABLE reports ADD COLUMN group_id INTEGER;
                        ALTER TABLE reports ADD COLUMN list_stats TEXT;
                        CREATE TABLE portfolios (
                            id INTEGER PRIMARY KEY,
                            name TEXT NOT NULL,
                            description TEXT,
                            created_at INTEGER NOT NULL
                        );
                        CREATE TABLE portfolio_items (
                            portfolio_id INTEGER NOT NULL,
                            report_id INTEGER NOT NULL,
                            multiplier REAL NOT NULL DEFAULT 1,
                            sort_order INTEGER NOT NULL DEFAULT 0,
                            PRIMARY KEY (portfolio_id, report_id)
                        );
                        