
                        CREATE TABLE portfolio_groups (
                            id INTEGER PRIMARY KEY,
                            name TEXT NOT NULL
                        );
                        ALTER TABLE portfolios ADD COLUMN group_id INTEGER;
                        