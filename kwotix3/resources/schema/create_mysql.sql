-- Application tables for the MySQL family in their first layout; the
-- upgrade steps bring them to the current one. A line "-- [name]" starts
-- the section of one table. utf8 of MySQL holds three bytes a character,
-- so the tables take utf8mb4 as the database manager's own tables do.
-- Documents are LONGBLOB: a BLOB stops at 64 KiB. The separators of
-- currencies are VARCHAR: a CHAR column reads a blank back as empty.
-- Quantities are DOUBLE: a FLOAT keeps 4 bytes here (8 on SQLite), so a
-- stock would drift from what the documents moved.

-- [bank]
CREATE TABLE IF NOT EXISTS bank (
  bank_id INTEGER NOT NULL AUTO_INCREMENT,
  nazwa VARCHAR(40) NOT NULL,
  bank VARCHAR(100) NULL,
  konto VARCHAR(100) NOT NULL,
  PRIMARY KEY (bank_id),
  UNIQUE KEY bank_unique (nazwa, bank_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [uwaga]
CREATE TABLE IF NOT EXISTS uwaga (
  uwaga_id INTEGER NOT NULL AUTO_INCREMENT,
  `symbol` VARCHAR(40),
  tekst MEDIUMTEXT NOT NULL,
  typ INTEGER NOT NULL,
  PRIMARY KEY (uwaga_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [vat]
CREATE TABLE IF NOT EXISTS vat (
  stawka DECIMAL(6,4) NOT NULL,
  skrot VARCHAR(5) NOT NULL,
  opis VARCHAR(40) NOT NULL,
  enabled BOOL NOT NULL,
  PRIMARY KEY (stawka)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [waluta]
CREATE TABLE IF NOT EXISTS waluta (
  oznaczenie CHAR(3) NOT NULL,
  nazwa VARCHAR(50) NOT NULL,
  `symbol` VARCHAR(40) NOT NULL,
  format INTEGER NOT NULL,
  negformat INTEGER NOT NULL,
  thousandsep VARCHAR(1) NOT NULL,
  decimalsep VARCHAR(1) NOT NULL,
  PRIMARY KEY (oznaczenie),
  KEY waluta_nazwa (nazwa, oznaczenie)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [jm]
CREATE TABLE IF NOT EXISTS jm (
  jm_id INTEGER NOT NULL AUTO_INCREMENT,
  tekst VARCHAR(50) NOT NULL,
  PRIMARY KEY (jm_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [jml]
CREATE TABLE IF NOT EXISTS jml (
  jm_id INTEGER NOT NULL,
  jezyk CHAR(2) NOT NULL,
  tekst VARCHAR(50) NOT NULL,
  PRIMARY KEY (jm_id, jezyk)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [formaplatn]
CREATE TABLE IF NOT EXISTS formaplatn (
  forma_id INTEGER NOT NULL AUTO_INCREMENT,
  tekst VARCHAR(70) NOT NULL,
  PRIMARY KEY (forma_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [formatplatnl]
CREATE TABLE IF NOT EXISTS formatplatnl (
  forma_id INTEGER NOT NULL,
  jezyk CHAR(2) NOT NULL,
  tekst VARCHAR(70) NOT NULL,
  PRIMARY KEY (forma_id, jezyk)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [numer]
CREATE TABLE IF NOT EXISTS numer (
  num_id INTEGER NOT NULL AUTO_INCREMENT,
  dok_typ INTEGER NOT NULL,
  prefix VARCHAR(30) NULL,
  numer INTEGER NOT NULL,
  size INTEGER NOT NULL,
  sufix VARCHAR(30) NULL,
  reset_month BOOL NOT NULL,
  reset_year BOOL NOT NULL,
  last_month INTEGER NULL,
  last_year INTEGER NULL,
  last_month_num INTEGER NULL,
  PRIMARY KEY (num_id),
  KEY numer_dok_typ (dok_typ, num_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [towar]
CREATE TABLE IF NOT EXISTS towar (
  towar_id INTEGER NOT NULL AUTO_INCREMENT,
  `symbol` VARCHAR(20),
  nazwa TEXT NOT NULL,
  pkwiu VARCHAR(15),
  jm VARCHAR(30),
  ilosc DOUBLE,
  `limit` DOUBLE,
  `data` DATE,
  PRIMARY KEY (towar_id),
  KEY towar_symbol (`symbol`, towar_id),
  KEY towar_nazwa (nazwa(50), towar_id),
  KEY towar_pkwiu (pkwiu, towar_id),
  KEY towar_ilosc (ilosc, towar_id),
  KEY towar_data (`data`, towar_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [tow_cena]
CREATE TABLE IF NOT EXISTS tow_cena (
  cena_id INTEGER NOT NULL AUTO_INCREMENT,
  towar_id INTEGER NOT NULL,
  cena DECIMAL(12,4) NOT NULL,
  jestbrutto BOOL NOT NULL,
  waluta CHAR(3) NOT NULL,
  stawkavat DECIMAL(6,4) NOT NULL,
  opis VARCHAR(100),
  PRIMARY KEY (cena_id),
  KEY cena_tow (towar_id, cena_id),
  KEY cena_tow_wal (towar_id, waluta, cena_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [tow_nazwa]
CREATE TABLE IF NOT EXISTS tow_nazwa (
  towar_id INTEGER NOT NULL,
  jezyk CHAR(2) NOT NULL,
  nazwa TEXT NOT NULL,
  PRIMARY KEY (towar_id, jezyk)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [kontrahent]
CREATE TABLE IF NOT EXISTS kontrahent (
  kontr_id INTEGER NOT NULL AUTO_INCREMENT,
  `symbol` VARCHAR(30) NOT NULL,
  nazwa VARCHAR(200) NOT NULL,
  adres VARCHAR(200) NOT NULL,
  nip VARCHAR(20),
  osoba VARCHAR(50),
  telefon VARCHAR(50),
  fax VARCHAR(50),
  email VARCHAR(70),
  konto VARCHAR(50),
  stronawww VARCHAR(70),
  rabat DECIMAL(6,4),
  `data` DATE,
  termin INTEGER,
  uwagi TEXT,
  PRIMARY KEY (kontr_id),
  KEY kontr_symbol (`symbol`, kontr_id),
  KEY kontr_nazwa (nazwa, kontr_id),
  KEY kontr_adres (adres, kontr_id),
  KEY kontr_nip (nip, kontr_id),
  KEY kontr_rabat (rabat, kontr_id),
  KEY kontr_data (`data`, kontr_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [grupa]
CREATE TABLE IF NOT EXISTS grupa (
  grupa_id INTEGER NOT NULL AUTO_INCREMENT,
  nazwa VARCHAR(100) NOT NULL,
  uwagi TEXT,
  `data` DATE NOT NULL,
  PRIMARY KEY (grupa_id),
  KEY grupa_nazwa (nazwa, grupa_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [kontr_gr]
CREATE TABLE IF NOT EXISTS kontr_gr (
  grup_id INTEGER NOT NULL,
  kontr_id INTEGER NOT NULL,
  PRIMARY KEY (grup_id, kontr_id),
  KEY kontr_gr_kontr (kontr_id, grup_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [dokument]
CREATE TABLE IF NOT EXISTS dokument (
  dok_id INTEGER NOT NULL AUTO_INCREMENT,
  dok_typ INTEGER NOT NULL,
  numer VARCHAR(40) NOT NULL,
  num_num INTEGER,
  num_rok_mies INTEGER NOT NULL,
  datasprz DATE,
  datawyst DATE,
  termin DATE,
  kontr_id INTEGER,
  waluta CHAR(3),
  jezyk INTEGER,
  dozaplaty NUMERIC(12,2),
  pozdozapl NUMERIC(12,2),
  fileblob LONGBLOB,
  guid VARCHAR(38) NOT NULL,
  PRIMARY KEY (dok_id),
  KEY dok_nabywca (kontr_id, datawyst, dok_id),
  KEY dok_datawyst_old (datawyst, numer, dok_id),
  KEY dok_datawyst (datawyst, dok_typ, num_num, numer, dok_id),
  KEY dok_numer_old (numer, datawyst, dok_id),
  KEY dok_numer (num_rok_mies, dok_typ, num_num, numer, dok_id),
  KEY dok_termin (termin, datawyst, dok_id),
  KEY dok_pozdozapl (pozdozapl, dok_id),
  UNIQUE KEY dok_guid (guid)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [dokblob]
CREATE TABLE IF NOT EXISTS dokblob (
  dok_id INTEGER NOT NULL,
  fileblob LONGBLOB,
  ksefblob LONGBLOB,
  PRIMARY KEY (dok_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [paymenttype]
CREATE TABLE IF NOT EXISTS paymenttype (
  paymenttype_id INTEGER NOT NULL AUTO_INCREMENT,
  name VARCHAR(50) NOT NULL,
  description TEXT NULL,
  price NUMERIC(12,2) NOT NULL,
  PRIMARY KEY (paymenttype_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [payment]
CREATE TABLE IF NOT EXISTS payment (
  paym_id INTEGER NOT NULL AUTO_INCREMENT,
  paymenttype_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  doc_id INTEGER NOT NULL,
  order_id INTEGER NULL,
  kontr_id INTEGER NULL,
  added DATETIME NOT NULL,
  amount NUMERIC(14,4) NOT NULL,
  currency CHAR(3) NOT NULL,
  confirmed DATETIME NULL,
  confirmed_by INTEGER NULL,
  comments TEXT NULL,
  PRIMARY KEY (paym_id),
  KEY payment_paymenttype_id (paymenttype_id),
  KEY payment_user_id (user_id),
  KEY payment_doc_id (doc_id),
  KEY payment_order_id (order_id),
  KEY payment_kontr_id (kontr_id),
  KEY payment_added (added),
  KEY payment_confirmed (confirmed)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [dokmag]
CREATE TABLE IF NOT EXISTS dokmag (
  dok_id INTEGER NOT NULL,
  towar_id INTEGER NULL,
  ilosc DOUBLE NOT NULL,
  KEY dokmag_dok_id (dok_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [towgrupa]
CREATE TABLE IF NOT EXISTS towgrupa (
  towgr_id INTEGER NOT NULL AUTO_INCREMENT,
  rootgr_id INTEGER DEFAULT 0 NOT NULL,
  nazwa VARCHAR(100) NOT NULL,
  created TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  comments TEXT,
  PRIMARY KEY (towgr_id),
  KEY index_towgr_nazwa (nazwa(50))
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [towar_towgrupa]
CREATE TABLE IF NOT EXISTS towar_towgrupa (
  towgr_id INTEGER NOT NULL,
  towar_id INTEGER NOT NULL,
  created TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  KEY index_grupa_towar (towgr_id, towar_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [storage]
CREATE TABLE IF NOT EXISTS storage (
  stor_id INTEGER NOT NULL AUTO_INCREMENT,
  `symbol` VARCHAR(8) NOT NULL,
  name VARCHAR(100) UNIQUE,
  currency CHAR(3) NOT NULL DEFAULT 'PLN',
  description TEXT,
  address TEXT,
  added TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  added_by INTEGER NOT NULL,
  PRIMARY KEY (stor_id),
  KEY index_storage_symbol (`symbol`)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [storedocnum]
CREATE TABLE IF NOT EXISTS storedocnum (
  num_id INTEGER NOT NULL AUTO_INCREMENT,
  stor_id INTEGER NOT NULL,
  stordoc_type INTEGER NOT NULL,
  rok_mies INTEGER NOT NULL,
  num INTEGER NOT NULL,
  PRIMARY KEY (num_id),
  UNIQUE KEY storedocnum_counter (stor_id, stordoc_type, rok_mies)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [storeprod]
CREATE TABLE IF NOT EXISTS storeprod (
  storeprod_id INTEGER NOT NULL AUTO_INCREMENT,
  stor_id INTEGER NOT NULL,
  prod_id INTEGER NOT NULL,
  added TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP,
  added_by INTEGER NOT NULL,
  made DATE,
  expiry DATE,
  quantity DECIMAL(12,4) NOT NULL DEFAULT 0,
  place VARCHAR(30),
  package VARCHAR(30),
  serialnum VARCHAR(50),
  comments TEXT,
  PRIMARY KEY (storeprod_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [storedoc]
CREATE TABLE IF NOT EXISTS storedoc (
  stordoc_id INTEGER NOT NULL AUTO_INCREMENT,
  stor_id INTEGER NOT NULL,
  kontr_id INTEGER,
  kontradr_id INTEGER,
  related_doc VARCHAR(50),
  numer VARCHAR(40),
  num_num INTEGER NOT NULL,
  num_rok_mies INTEGER NOT NULL,
  stordoc_type INTEGER NOT NULL,
  datawyst DATE NOT NULL,
  datawyk DATE,
  currency CHAR(3) NOT NULL,
  comments TEXT,
  added TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  added_by INTEGER NOT NULL,
  PRIMARY KEY (stordoc_id),
  KEY index_storedoc_num (stordoc_type, num_rok_mies, num_num),
  UNIQUE KEY storedoc_number (stor_id, stordoc_type, num_rok_mies, num_num)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [stordoc_item]
CREATE TABLE IF NOT EXISTS stordoc_item (
  stordocitem_id INTEGER NOT NULL AUTO_INCREMENT,
  stordoc_id INTEGER NOT NULL,
  storprod_id INTEGER NOT NULL,
  quantity DECIMAL(12,4) NOT NULL,
  `symbol` VARCHAR(50),
  name TEXT,
  unit VARCHAR(50) NOT NULL,
  currency CHAR(3),
  price DECIMAL(12,4),
  isbrutto BOOLEAN,
  vatrate DECIMAL(6,4),
  PRIMARY KEY (stordocitem_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [kontr_adr]
CREATE TABLE IF NOT EXISTS kontr_adr (
  kontradr_id INTEGER NOT NULL AUTO_INCREMENT,
  kontr_id INTEGER NOT NULL,
  nazwa VARCHAR(200) NOT NULL,
  adres VARCHAR(200) NOT NULL,
  kod VARCHAR(10),
  miejscowosc VARCHAR(50),
  kraj VARCHAR(2),
  nip VARCHAR(20),
  ukryty BOOL NOT NULL DEFAULT 0,
  added TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (kontradr_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;

-- [ksef_invoices]
CREATE TABLE IF NOT EXISTS ksef_invoices (
  id INTEGER UNSIGNED NOT NULL AUTO_INCREMENT,
  acquisition_date DATETIME NOT NULL,
  authorized_subject_name TEXT,
  authorized_subject_nip VARCHAR(13),
  authorized_subject_role INTEGER,
  buyer_identifier_type VARCHAR(20) NOT NULL,
  buyer_identifier_value VARCHAR(50),
  buyer_name TEXT,
  currency VARCHAR(3) NOT NULL,
  form_code_schema_version VARCHAR(10) NOT NULL,
  form_code_system_code VARCHAR(20) NOT NULL,
  form_code_value VARCHAR(10) NOT NULL,
  gross_amount NUMERIC(12,2) NOT NULL,
  has_attachment BOOL NOT NULL,
  hash_of_corrected_invoice VARCHAR(44) NULL,
  invoice_hash VARCHAR(44) NOT NULL,
  invoice_number VARCHAR(256) NOT NULL,
  invoice_type VARCHAR(20) NOT NULL,
  invoicing_date DATETIME NOT NULL,
  invoicing_mode VARCHAR(20) NOT NULL,
  is_self_invoicing BOOL NOT NULL,
  issue_date DATE NOT NULL,
  ksef_number VARCHAR(36) NOT NULL,
  net_amount NUMERIC(12,2) NOT NULL,
  permanent_storage_date DATETIME NOT NULL,
  seller_name TEXT,
  seller_nip VARCHAR(13) NOT NULL,
  third_subject_identifier_types TEXT,
  third_subject_identifier_values TEXT,
  third_subject_names TEXT,
  third_subject_roles TEXT,
  vat_amount NUMERIC(12,2) NOT NULL,
  subject_type VARCHAR(20) NOT NULL,
  created_at DATETIME(3) NOT NULL DEFAULT CURRENT_TIMESTAMP(3),
  PRIMARY KEY (id),
  UNIQUE KEY uq_ksef_invoices_ksef_number (ksef_number)
) default character set utf8mb4 collate utf8mb4_unicode_ci;
CREATE INDEX idx_ksef_invoices_issue_date ON ksef_invoices (issue_date);
CREATE INDEX idx_ksef_invoices_invoicing_date ON ksef_invoices (invoicing_date);
CREATE INDEX idx_ksef_invoices_acquisition_date ON ksef_invoices (acquisition_date);
CREATE INDEX idx_ksef_invoices_permanent_storage_date ON ksef_invoices (permanent_storage_date);
CREATE INDEX idx_ksef_invoices_invoice_number ON ksef_invoices (invoice_number);
CREATE INDEX idx_ksef_invoices_invoice_type ON ksef_invoices (invoice_type);
CREATE INDEX idx_ksef_invoices_currency ON ksef_invoices (currency);
CREATE INDEX idx_ksef_invoices_has_attachment ON ksef_invoices (has_attachment);
CREATE INDEX idx_ksef_invoices_is_self_invoicing ON ksef_invoices (is_self_invoicing);
CREATE INDEX idx_ksef_invoices_buyer_identifier ON ksef_invoices (buyer_identifier_value);
CREATE INDEX idx_ksef_invoices_subject_type ON ksef_invoices (subject_type);
CREATE INDEX idx_ksef_invoices_seller_identifier ON ksef_invoices (seller_nip);
-- The invoice browser's orders, one index each (the order by id is
-- served by idx_ksef_invoices_subject_type, which ends in the key).
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_list_issue_date ON ksef_invoices (subject_type, issue_date, invoice_number, id);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_list_invoice_number ON ksef_invoices (subject_type, invoice_number, id);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_list_gross_amount ON ksef_invoices (subject_type, gross_amount, id);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_list_seller_nip ON ksef_invoices (subject_type, seller_nip, invoice_number, id);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_list_buyer ON ksef_invoices (subject_type, buyer_identifier_value, invoice_number, id);

-- [dokzal]
CREATE TABLE IF NOT EXISTS dokzal (
  dok_id INTEGER NOT NULL,
  zal_id INTEGER NULL,
  numer TEXT NULL,
  ksef_nr TEXT NULL,
  KEY dokzal_dok_id (dok_id)
) default character set utf8mb4 collate utf8mb4_unicode_ci;
