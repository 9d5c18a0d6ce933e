-- Application tables for SQLite in their first layout; the upgrade steps
-- bring them to the current one. A line "-- [name]" starts the section of
-- one table. Steps that rebuild a table insert column lines counted from
-- the CREATE TABLE line, so keep one column a line.

-- [bank]
{if SQLITE}
CREATE TABLE IF NOT EXISTS bank (
  bank_id INTEGER PRIMARY KEY AUTOINCREMENT,
  nazwa WVARCHAR(40) NOT NULL COLLATE UTF16NoCase,
  bank WVARCHAR(100) NULL,
  konto WVARCHAR(100) NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS bank_unique ON bank (nazwa, bank_id);
{fi}

-- [uwaga]
{if SQLITE}
CREATE TABLE IF NOT EXISTS uwaga (
  uwaga_id INTEGER PRIMARY KEY AUTOINCREMENT,
  `symbol` WVARCHAR(40),
  tekst WTEXT NOT NULL,
  typ INTEGER NOT NULL
);
{fi}

-- [vat]
{if SQLITE}
CREATE TABLE IF NOT EXISTS vat (
  stawka FLOAT NOT NULL PRIMARY KEY,
  skrot WVARCHAR(5) NOT NULL,
  opis WVARCHAR(40) NOT NULL,
  enabled BOOL NOT NULL
);
{fi}

-- [waluta]
{if SQLITE}
CREATE TABLE IF NOT EXISTS waluta (
  oznaczenie CHAR(3) NOT NULL PRIMARY KEY,
  nazwa WVARCHAR(50) NOT NULL COLLATE UTF16NoCase,
  `symbol` WVARCHAR(40) NOT NULL,
  format INTEGER NOT NULL,
  negformat INTEGER NOT NULL,
  thousandsep CHAR(1) NOT NULL,
  decimalsep CHAR(1) NOT NULL
);
CREATE INDEX IF NOT EXISTS waluta_nazwa ON waluta (nazwa, oznaczenie);
{fi}

-- [jm]
{if SQLITE}
CREATE TABLE IF NOT EXISTS jm (
  jm_id INTEGER PRIMARY KEY AUTOINCREMENT,
  tekst WVARCHAR(50) NOT NULL
);
{fi}

-- [jml]
{if SQLITE}
CREATE TABLE IF NOT EXISTS jml (
  jm_id INTEGER,
  jezyk WVARCHAR(2) NOT NULL,
  tekst WVARCHAR(50) NOT NULL,
  PRIMARY KEY (jm_id, jezyk)
);
{fi}

-- [formaplatn]
{if SQLITE}
CREATE TABLE IF NOT EXISTS formaplatn (
  forma_id INTEGER PRIMARY KEY AUTOINCREMENT,
  tekst WVARCHAR(70) NOT NULL
);
{fi}

-- [formatplatnl]
{if SQLITE}
CREATE TABLE IF NOT EXISTS formatplatnl (
  forma_id INTEGER,
  jezyk WVARCHAR(2) NOT NULL,
  tekst WVARCHAR(70) NOT NULL,
  PRIMARY KEY (forma_id, jezyk)
);
{fi}

-- [numer]
{if SQLITE}
CREATE TABLE IF NOT EXISTS numer (
  num_id INTEGER PRIMARY KEY AUTOINCREMENT,
  dok_typ INTEGER NOT NULL,
  prefix WVARCHAR(30) NULL,
  numer INTEGER NOT NULL,
  size INTEGER NOT NULL,
  sufix WVARCHAR(30) NULL,
  reset_month BOOL NOT NULL,
  reset_year BOOL NOT NULL,
  last_month INTEGER NULL,
  last_year INTEGER NULL,
  last_month_num INTEGER NULL
);
CREATE INDEX IF NOT EXISTS numer_dok_typ ON numer (dok_typ, num_id);
{fi}

-- [towar]
{if SQLITE}
CREATE TABLE IF NOT EXISTS towar (
  towar_id INTEGER PRIMARY KEY AUTOINCREMENT,
  `symbol` WVARCHAR(20) COLLATE UTF16NoCase,
  nazwa WTEXT NOT NULL COLLATE UTF16NoCase,
  pkwiu WVARCHAR(15),
  jm WVARCHAR(30),
  ilosc FLOAT,
  `limit` FLOAT,
  `data` DATE
);
CREATE INDEX IF NOT EXISTS towar_symbol ON towar (`symbol`, towar_id);
CREATE INDEX IF NOT EXISTS towar_nazwa ON towar (nazwa, towar_id);
CREATE INDEX IF NOT EXISTS towar_pkwiu ON towar (pkwiu, towar_id);
CREATE INDEX IF NOT EXISTS towar_ilosc ON towar (ilosc, towar_id);
CREATE INDEX IF NOT EXISTS towar_data ON towar (`data`, towar_id);
{fi}

-- [tow_cena]
{if SQLITE}
CREATE TABLE IF NOT EXISTS tow_cena (
  cena_id INTEGER PRIMARY KEY AUTOINCREMENT,
  towar_id INTEGER NOT NULL,
  cena NUMERIC(12,4) NOT NULL,
  jestbrutto BOOL NOT NULL,
  waluta CHAR(3) NOT NULL,
  stawkavat FLOAT NOT NULL,
  opis WVARCHAR(100)
);
CREATE INDEX IF NOT EXISTS cena_tow ON tow_cena (towar_id, cena_id);
CREATE INDEX IF NOT EXISTS cena_tow_wal ON tow_cena (towar_id, waluta, cena_id);
{fi}

-- [tow_nazwa]
{if SQLITE}
CREATE TABLE IF NOT EXISTS tow_nazwa (
  towar_id INTEGER,
  jezyk WVARCHAR(2) NOT NULL,
  nazwa WTEXT NOT NULL,
  PRIMARY KEY (towar_id, jezyk)
);
{fi}

-- [kontrahent]
{if SQLITE}
CREATE TABLE IF NOT EXISTS kontrahent (
  kontr_id INTEGER PRIMARY KEY AUTOINCREMENT,
  `symbol` WVARCHAR(30) NOT NULL COLLATE UTF16NoCase,
  nazwa WVARCHAR(200) NOT NULL COLLATE UTF16NoCase,
  adres WVARCHAR(200) NOT NULL COLLATE UTF16NoCase,
  nip WVARCHAR(20) COLLATE UTF16NoCase,
  osoba WVARCHAR(50),
  telefon WVARCHAR(50),
  fax WVARCHAR(50),
  email WVARCHAR(70),
  konto WVARCHAR(50),
  stronawww WVARCHAR(70),
  rabat FLOAT,
  `data` DATE,
  termin INTEGER,
  uwagi WTEXT
);
CREATE INDEX IF NOT EXISTS kontr_symbol ON kontrahent (`symbol`, kontr_id);
CREATE INDEX IF NOT EXISTS kontr_nazwa ON kontrahent (nazwa, kontr_id);
CREATE INDEX IF NOT EXISTS kontr_adres ON kontrahent (adres, kontr_id);
CREATE INDEX IF NOT EXISTS kontr_nip ON kontrahent (nip, kontr_id);
CREATE INDEX IF NOT EXISTS kontr_rabat ON kontrahent (rabat, kontr_id);
CREATE INDEX IF NOT EXISTS kontr_data ON kontrahent (`data`, kontr_id);
{fi}

-- [grupa]
{if SQLITE}
CREATE TABLE IF NOT EXISTS grupa (
  grupa_id INTEGER PRIMARY KEY AUTOINCREMENT,
  nazwa WVARCHAR(100) NOT NULL COLLATE UTF16NoCase,
  uwagi WTEXT,
  `data` DATE NOT NULL
);
CREATE INDEX IF NOT EXISTS grupa_nazwa ON grupa (nazwa, grupa_id);
{fi}

-- [kontr_gr]
{if SQLITE}
CREATE TABLE IF NOT EXISTS kontr_gr (
  grup_id INTEGER NOT NULL,
  kontr_id INTEGER NOT NULL,
  PRIMARY KEY (grup_id, kontr_id)
);
CREATE INDEX IF NOT EXISTS kontr_gr_kontr ON kontr_gr (kontr_id, grup_id);
{fi}

-- [dokument]
{if SQLITE}
CREATE TABLE IF NOT EXISTS dokument (
  dok_id INTEGER PRIMARY KEY AUTOINCREMENT,
  dok_typ INTEGER NOT NULL,
  numer WVARCHAR(40) NOT NULL,
  num_num INTEGER,
  num_rok_mies INTEGER NOT NULL,
  datasprz DATE,
  datawyst DATE,
  termin DATE,
  kontr_id INTEGER,
  waluta WVARCHAR(3),
  jezyk INTEGER(11),
  dozaplaty NUMERIC(12,2),
  pozdozapl NUMERIC(12,2),
  fileblob BLOB,
  guid VARCHAR(38) NOT NULL
);
CREATE INDEX IF NOT EXISTS dok_nabywca ON dokument (kontr_id, datawyst, dok_id);
CREATE INDEX IF NOT EXISTS dok_datawyst_old ON dokument (datawyst, numer, dok_id);
CREATE INDEX IF NOT EXISTS dok_datawyst ON dokument (datawyst, dok_typ, num_num, numer, dok_id);
CREATE INDEX IF NOT EXISTS dok_numer_old ON dokument (numer, datawyst, dok_id);
CREATE INDEX IF NOT EXISTS dok_numer ON dokument (num_rok_mies, dok_typ, num_num, numer, dok_id);
CREATE INDEX IF NOT EXISTS dok_termin ON dokument (termin, datawyst, dok_id);
CREATE INDEX IF NOT EXISTS dok_pozdozapl ON dokument (pozdozapl, dok_id);
CREATE UNIQUE INDEX IF NOT EXISTS dok_guid ON dokument (guid);
{fi}

-- [dokblob]
{if SQLITE}
CREATE TABLE IF NOT EXISTS dokblob (
  dok_id INTEGER PRIMARY KEY,
  fileblob BLOB,
  ksefblob BLOB
);
{fi}

-- [paymenttype]
{if SQLITE}
CREATE TABLE IF NOT EXISTS paymenttype (
  paymenttype_id INTEGER PRIMARY KEY AUTOINCREMENT,
  name WVARCHAR(50) NOT NULL COLLATE UTF16NoCase,
  description WTEXT COLLATE UTF16NoCase,
  price FLOAT NOT NULL
);
{fi}

-- [payment]
{if SQLITE}
CREATE TABLE IF NOT EXISTS payment (
  paym_id INTEGER PRIMARY KEY AUTOINCREMENT,
  paymenttype_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  doc_id INTEGER NOT NULL,
  order_id INTEGER NULL,
  kontr_id INTEGER NULL,
  added DATETIME NOT NULL,
  amount NUMERIC(14,4) NOT NULL,
  currency CHAR(3) NULL,
  confirmed DATETIME NULL,
  confirmed_by INTEGER NULL,
  comments WTEXT NULL COLLATE UTF16NoCase
);
CREATE INDEX IF NOT EXISTS payment_paymenttype_id ON payment (paymenttype_id);
CREATE INDEX IF NOT EXISTS payment_user_id ON payment (user_id);
CREATE INDEX IF NOT EXISTS payment_doc_id ON payment (doc_id);
CREATE INDEX IF NOT EXISTS payment_order_id ON payment (order_id);
CREATE INDEX IF NOT EXISTS payment_kontr_id ON payment (kontr_id);
CREATE INDEX IF NOT EXISTS payment_added ON payment (added);
CREATE INDEX IF NOT EXISTS payment_confirmed ON payment (confirmed);
{fi}

-- [dokmag]
{if SQLITE}
CREATE TABLE IF NOT EXISTS dokmag (
  dok_id INTEGER NOT NULL,
  towar_id INTEGER NULL,
  ilosc FLOAT NOT NULL
);
CREATE INDEX IF NOT EXISTS dokmag_dok_id ON dokmag (dok_id);
{fi}

-- [towgrupa]
{if SQLITE}
CREATE TABLE IF NOT EXISTS towgrupa (
  towgr_id INTEGER PRIMARY KEY AUTOINCREMENT,
  rootgr_id INTEGER DEFAULT (0) NOT NULL,
  nazwa WVARCHAR(100) NOT NULL COLLATE UTF16NoCase,
  created DATETIME DEFAULT CURRENT_TIMESTAMP,
  comments WTEXT COLLATE UTF16NoCase
);
CREATE INDEX IF NOT EXISTS index_towgr_nazwa ON towgrupa (nazwa COLLATE UTF16NoCase);
{fi}

-- [towar_towgrupa]
{if SQLITE}
CREATE TABLE IF NOT EXISTS towar_towgrupa (
  towgr_id INTEGER NOT NULL,
  towar_id INTEGER NOT NULL,
  created DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS index_grupa_towar ON towar_towgrupa (towgr_id, towar_id);
{fi}

-- [storage]
{if SQLITE}
CREATE TABLE IF NOT EXISTS storage (
  stor_id INTEGER PRIMARY KEY AUTOINCREMENT,
  `symbol` WVARCHAR(8) NOT NULL,
  name WVARCHAR(100) UNIQUE,
  currency CHAR(3) NOT NULL DEFAULT 'PLN',
  description WTEXT,
  address WTEXT,
  added DATETIME NOT NULL DEFAULT (CURRENT_TIMESTAMP),
  added_by INTEGER NOT NULL REFERENCES `user` (user_id) ON DELETE RESTRICT ON UPDATE CASCADE
);
CREATE INDEX IF NOT EXISTS index_storage_symbol ON storage (`symbol`);
{fi}

-- [storedocnum]
{if SQLITE}
CREATE TABLE IF NOT EXISTS storedocnum (
  num_id INTEGER PRIMARY KEY AUTOINCREMENT,
  stor_id INTEGER NOT NULL REFERENCES storage (stor_id) ON DELETE RESTRICT ON UPDATE CASCADE,
  stordoc_type INTEGER NOT NULL,
  rok_mies INTEGER NOT NULL,
  num INTEGER NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS storedocnum_counter ON storedocnum (stor_id, stordoc_type, rok_mies);
{fi}

-- [storeprod]
{if SQLITE}
CREATE TABLE IF NOT EXISTS storeprod (
  storeprod_id INTEGER PRIMARY KEY AUTOINCREMENT,
  stor_id INTEGER NOT NULL REFERENCES storage (stor_id) ON DELETE RESTRICT ON UPDATE CASCADE,
  prod_id INTEGER NOT NULL REFERENCES towar (towar_id) ON DELETE RESTRICT ON UPDATE RESTRICT,
  added TIMESTAMP NOT NULL DEFAULT (CURRENT_TIMESTAMP),
  added_by INTEGER NOT NULL REFERENCES `user` (user_id) ON DELETE RESTRICT ON UPDATE CASCADE,
  made DATE,
  expiry DATE,
  quantity DECIMAL(12,4) NOT NULL DEFAULT (0),
  place WVARCHAR(30),
  package WVARCHAR(30),
  serialnum WVARCHAR(50),
  comments WTEXT
);
{fi}

-- [storedoc]
{if SQLITE}
CREATE TABLE IF NOT EXISTS storedoc (
  stordoc_id INTEGER PRIMARY KEY AUTOINCREMENT,
  stor_id INTEGER NOT NULL REFERENCES storage (stor_id) ON DELETE RESTRICT ON UPDATE CASCADE,
  kontr_id INTEGER REFERENCES kontrahent (kontr_id) ON DELETE RESTRICT ON UPDATE CASCADE,
  kontradr_id INTEGER REFERENCES kontr_adr (kontradr_id) ON DELETE RESTRICT ON UPDATE CASCADE,
  related_doc WVARCHAR(50),
  numer WVARCHAR(40),
  num_num INTEGER NOT NULL,
  num_rok_mies INTEGER NOT NULL,
  stordoc_type INTEGER NOT NULL,
  datawyst DATE NOT NULL,
  datawyk DATE,
  currency WVARCHAR(3) NOT NULL,
  comments WTEXT,
  added TIMESTAMP NOT NULL DEFAULT (CURRENT_TIMESTAMP),
  added_by INTEGER NOT NULL REFERENCES `user` (user_id) ON DELETE RESTRICT ON UPDATE CASCADE
);
CREATE INDEX IF NOT EXISTS index_storedoc_num ON storedoc (stordoc_type, num_rok_mies, num_num);
CREATE UNIQUE INDEX IF NOT EXISTS storedoc_number ON storedoc (stor_id, stordoc_type, num_rok_mies, num_num);
{fi}

-- [stordoc_item]
{if SQLITE}
CREATE TABLE IF NOT EXISTS stordoc_item (
  stordocitem_id INTEGER PRIMARY KEY AUTOINCREMENT,
  stordoc_id INTEGER NOT NULL REFERENCES storedoc (stordoc_id) ON DELETE CASCADE ON UPDATE CASCADE,
  storprod_id INTEGER NOT NULL REFERENCES storeprod (storeprod_id) ON DELETE RESTRICT ON UPDATE CASCADE,
  quantity DECIMAL(12,4) NOT NULL,
  `symbol` WVARCHAR(50),
  name WTEXT,
  unit WVARCHAR(50) NOT NULL,
  currency CHAR(3),
  price DECIMAL(12,4),
  isbrutto BOOLEAN,
  vatrate DECIMAL(6,4)
);
{fi}

-- [kontr_adr]
CREATE TABLE kontr_adr (
  kontradr_id INTEGER PRIMARY KEY AUTOINCREMENT,
  kontr_id INTEGER NOT NULL REFERENCES kontrahent (kontr_id) ON DELETE RESTRICT ON UPDATE CASCADE,
  nazwa WVARCHAR(200) NOT NULL COLLATE UTF16NoCase,
  adres WVARCHAR(200) NOT NULL COLLATE UTF16NoCase,
  kod WVARCHAR(10),
  miejscowosc WVARCHAR(50) COLLATE UTF16NoCase,
  kraj WVARCHAR(2),
  nip WVARCHAR(20),
  ukryty BOOL NOT NULL DEFAULT (0),
  added TIMESTAMP NOT NULL DEFAULT (CURRENT_TIMESTAMP)
);

-- [ksef_invoices]
CREATE TABLE IF NOT EXISTS ksef_invoices (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  acquisition_date DATETIME NOT NULL,
  authorized_subject_name WTEXT COLLATE UTF16NoCase,
  authorized_subject_nip WVARCHAR(13) COLLATE UTF16NoCase,
  authorized_subject_role INTEGER,
  buyer_identifier_type WVARCHAR(20) NOT NULL COLLATE UTF16NoCase,
  buyer_identifier_value WVARCHAR(50) COLLATE UTF16NoCase,
  buyer_name WTEXT COLLATE UTF16NoCase,
  currency WVARCHAR(3) NOT NULL COLLATE UTF16NoCase,
  form_code_schema_version WVARCHAR(10) NOT NULL COLLATE UTF16NoCase,
  form_code_system_code WVARCHAR(20) NOT NULL COLLATE UTF16NoCase,
  form_code_value WVARCHAR(10) NOT NULL COLLATE UTF16NoCase,
  gross_amount NUMERIC(12,2) NOT NULL,
  has_attachment BOOL NOT NULL,
  hash_of_corrected_invoice WVARCHAR(44) COLLATE UTF16NoCase,
  invoice_hash WVARCHAR(44) NOT NULL COLLATE UTF16NoCase,
  invoice_number WVARCHAR(100) NOT NULL COLLATE UTF16NoCase,
  invoice_type WVARCHAR(20) NOT NULL COLLATE UTF16NoCase,
  invoicing_date DATETIME NOT NULL,
  invoicing_mode WVARCHAR(20) NOT NULL COLLATE UTF16NoCase,
  is_self_invoicing BOOL NOT NULL,
  issue_date DATE NOT NULL,
  ksef_number WVARCHAR(36) NOT NULL UNIQUE COLLATE UTF16NoCase,
  net_amount NUMERIC(12,2) NOT NULL,
  permanent_storage_date DATETIME NOT NULL,
  seller_name WTEXT COLLATE UTF16NoCase,
  seller_nip WVARCHAR(13) NOT NULL COLLATE UTF16NoCase,
  third_subject_identifier_types WTEXT COLLATE UTF16NoCase,
  third_subject_identifier_values WTEXT COLLATE UTF16NoCase,
  third_subject_names WTEXT COLLATE UTF16NoCase,
  third_subject_roles WTEXT COLLATE UTF16NoCase,
  vat_amount NUMERIC(12,2) NOT NULL,
  subject_type WVARCHAR(20) NOT NULL COLLATE UTF16NoCase,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_issue_date ON ksef_invoices (issue_date);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_invoicing_date ON ksef_invoices (invoicing_date);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_acquisition_date ON ksef_invoices (acquisition_date);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_permanent_storage_date ON ksef_invoices (permanent_storage_date);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_invoice_number ON ksef_invoices (invoice_number);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_invoice_type ON ksef_invoices (invoice_type);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_currency ON ksef_invoices (currency);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_has_attachment ON ksef_invoices (has_attachment);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_is_self_invoicing ON ksef_invoices (is_self_invoicing);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_buyer_identifier ON ksef_invoices (buyer_identifier_value);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_subject_type ON ksef_invoices (subject_type);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_seller_nip ON ksef_invoices (seller_nip);
-- The invoice browser's orders, one index each (the order by id is
-- served by idx_ksef_invoices_subject_type, which ends in the key).
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_list_issue_date ON ksef_invoices (subject_type, issue_date, invoice_number, id);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_list_invoice_number ON ksef_invoices (subject_type, invoice_number, id);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_list_gross_amount ON ksef_invoices (subject_type, gross_amount, id);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_list_seller_nip ON ksef_invoices (subject_type, seller_nip, invoice_number, id);
CREATE INDEX IF NOT EXISTS idx_ksef_invoices_list_buyer ON ksef_invoices (subject_type, buyer_identifier_value, invoice_number, id);

-- [dokzal]
{if SQLITE}
CREATE TABLE IF NOT EXISTS dokzal (
  dok_id INTEGER NOT NULL,
  zal_id INTEGER NULL,
  numer WTEXT NULL,
  ksef_nr WTEXT NULL
);
CREATE INDEX IF NOT EXISTS dokzal_dok_id ON dokzal (dok_id);
{fi}
