
                        CREATE TABLE IF NOT EXISTS cloud_cache (
                            kind TEXT PRIMARY KEY,
                            items_json TEXT NOT NULL,
                            synced_at INTEGER NOT NULL
                        );
                        