
                        ALTER TABLE reports ADD COLUMN equity_recon TEXT;
                        ALTER TABLE portfolios ADD COLUMN equity_recon TEXT;
                        