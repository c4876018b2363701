
                        CREATE TABLE reports (
                            id INTEGER PRIMARY KEY,
                            created_at INTEGER NOT NULL,
                            source TEXT NOT NULL,
                            platform TEXT NOT NULL,
                            expert TEXT,
                            symbol TEXT,
                            period TEXT,
                            model INTEGER,
                            deposit REAL,
                            currency TEXT,
                            date_from TEXT,
                            date_to TEXT,
                            broker_server TEXT,
                            stats_json TEXT NOT NULL,
                            raw_path TEXT
                        );
                        CREATE TABLE deals (
                            id INTEGER PRIMARY KEY,
                            report_id INTEGER NOT NULL REFERENCES reports(id) ON DELETE CASCADE,
                            seq INTEGER NOT NULL,
                            deal_id INTEGER,
                            order_id INTEGER,
                            time_ms INTEGER NOT NULL,
                            symbol TEXT,
                            deal_type TEXT,
                            direction TEXT,
                            volume REAL,
                            price REAL,
                            commission REAL,
                            swap REAL,
                            profit REAL,
                            balance REAL,
                            comment TEXT
                        );
                        CREATE INDEX idx_deals_report ON deals(report_id, time_ms);
                        