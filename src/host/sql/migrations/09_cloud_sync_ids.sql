
                        ALTER TABLE reports ADD COLUMN cloud_id INTEGER;
                        ALTER TABLE reports ADD COLUMN cloud_synced_at INTEGER;
                        ALTER TABLE portfolios ADD COLUMN cloud_id INTEGER;
                        ALTER TABLE portfolios ADD COLUMN cloud_synced_at INTEGER;
                        