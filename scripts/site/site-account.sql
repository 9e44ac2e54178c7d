-- The account the site's PCs use: root with the suite's fixed password, from the
-- database PC itself (127.0.0.1) and from the other PCs ('%', or one account per
-- PC or subnet such as 'root'@'192.168.1.%'), with only the rights the programs
-- use, on vmqueue_db alone and without GRANT OPTION. Run again, it leaves the
-- same account: the password set anew, any other right taken away.
CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY 'VmQueue#5104';
CREATE USER IF NOT EXISTS 'root'@'%' IDENTIFIED BY 'VmQueue#5104';
ALTER USER 'root'@'127.0.0.1' IDENTIFIED BY 'VmQueue#5104', 'root'@'%' IDENTIFIED BY 'VmQueue#5104';
REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'root'@'127.0.0.1', 'root'@'%';
GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, INDEX ON `vmqueue_db`.* TO 'root'@'127.0.0.1', 'root'@'%';
