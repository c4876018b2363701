
                        CREATE TABLE analysis_settings (
                            report_id INTEGER PRIMARY KEY
                                REFERENCES reports(id) ON DELETE CASCADE,
                            json TEXT NOT NULL
                        );
                        