
                        CREATE TABLE portfolios_v2 (
                            id INTEGER PRIMARY KEY AUTOINCREMENT,
                            name TEXT NOT NULL,
                            description TEXT,
                            created_at INTEGER NOT NULL,
                            group_id INTEGER,
                            list_stats TEXT,
                            equity_recon TEXT,
                            cloud_id INTEGER,
                            cloud_synced_at INTEGER
                        );
                        INSERT INTO portfolios_v2
                            (id, name, description, created_at, group_id, list_stats, equity_recon, cloud_id, cloud_synced_at)
                            SELECT id, name, description, created_at, group_id, list_stats, equity_recon, cloud_id, cloud_synced_at
                              FROM portfolios;
                        DROP TABLE portfolios;
                        ALTER TABLE portfolios_v2 RENAME TO portfolios;
                        CREATE TABLE portfolio_items_v3 (
                            id INTEGER PRIMARY KEY,
                            portfolio_id INTEGER NOT NULL REFERENCES portfolios (id) ON DELETE CASCADE,
                            report_id INTEGER NOT NULL,
                            multiplier REAL NOT NULL DEFAULT 1,
                            sort_order INTEGER NOT NULL DEFAULT 0,
                            filter_kind TEXT,
                            filter_value TEXT
                        );
                        INSERT INTO portfolio_items_v3
                            (id, portfolio_id, report_id, multiplier, sort_order, filter_kind, filter_value)
                            SELECT id, portfolio_id, report_id, multiplier, sort_order, filter_kind, filter_value
                              FROM portfolio_items
                             WHERE portfolio_id IN (SELECT id FROM portfolios);
                        DROP TABLE portfolio_items;
                        ALTER TABLE portfolio_items_v3 RENAME TO portfolio_items;
                        CREATE INDEX portfolio_items_by_portfolio ON portfolio_items (portfolio_id);
                        